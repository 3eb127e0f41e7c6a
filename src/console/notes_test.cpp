// Note sequences: their frequencies, lengths and the speaker changes they
// make, timed on the virtual clock.
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_console.h"

namespace console {
namespace {

using Pc = testing::TestConsole;

constexpr int64_t kMs = 1000000;

TEST(Notes, FrequenciesHalveOncePerOctaveBelowSix) {
  struct Case {
    const char* note;
    int number;
    int hz;
  } cases[] = {
      {"C of octave 0", 1, 65},  {"B of octave 0", 12, 123}, {"C of octave 3", 37, 523},
      {"E of octave 3", 41, 659}, {"A of octave 2", 34, 440}, {"B of octave 2", 36, 494},
      {"D# of octave 3", 40, 622}, {"C of octave 5", 61, 2093}, {"C of octave 6", 73, 4186},
      {"B of octave 6", 84, 7902},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(note_frequency(c.number), c.hz);
  }
}

TEST(Notes, SequencesOfTheProgram) {
  struct Case {
    const char* notes;
    int first_hz, second_hz;
  } cases[] = {
      {"L16O3EC", 659, 523},
      {"L16N40N36", 622, 494},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes);
    Pc p;
    int64_t t0 = 7 * kMs;
    p.clock.advance_to(t0);
    p.con.play(c.notes);
    // Sixteenth notes at 120 quarter notes a minute: 125 ms, seven eighths of it sounding.
    const int64_t sound = 109375000, note = 125 * kMs;
    ASSERT_EQ(p.machine.speaker_log().size(), 4u);
    const auto& log = p.machine.speaker_log();
    EXPECT_EQ(log[0].time_ns, t0);
    EXPECT_EQ(log[0].freq_hz, c.first_hz);
    EXPECT_EQ(log[1].time_ns, t0 + sound);
    EXPECT_EQ(log[1].freq_hz, 0);
    EXPECT_EQ(log[2].time_ns, t0 + note);
    EXPECT_EQ(log[2].freq_hz, c.second_hz);
    EXPECT_EQ(log[3].time_ns, t0 + note + sound);
    EXPECT_EQ(log[3].freq_hz, 0);
    EXPECT_EQ(p.clock.now_ns(), t0 + 2 * note);
  }
}

TEST(Notes, LengthOctaveAndRestSettings) {
  Pc p;
  // Defaults: quarter notes (500 ms) in octave 4; N0 is a rest of the current length.
  p.con.play("CN0L2O2C");
  const auto& log = p.machine.speaker_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].freq_hz, 1047);
  EXPECT_EQ(log[1].time_ns, 437500 * 1000);
  EXPECT_EQ(log[2].time_ns, 1000 * kMs);
  EXPECT_EQ(log[2].freq_hz, 262);
  EXPECT_EQ(log[3].time_ns, 1000 * kMs + 875 * kMs);
  EXPECT_EQ(p.clock.now_ns(), 2000 * kMs);
}

}  // namespace
}  // namespace console
