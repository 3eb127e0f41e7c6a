// Tests of the sound devices: when the bell rings, and the square wave's samples.
#include "host/sound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sound/alsa_sound.h"
#include "host/sound/pulse_sound.h"
#include "host/sound/tone_stream.h"
#include "support/host_rig.h"
#include "support/temp_folder.h"
#include "support/tone_probe.h"

namespace host {
namespace {

using testing_support::Tone;
using testing_support::tones_in;

constexpr int64_t kMs = 1'000'000;
constexpr int kRate = StreamSound::kRateHz;
constexpr int kFull = SquareWave::kAmplitude;

TEST(BellSound, RingsOnceForANoteSequenceAndAgainAfterAGap) {
  int rings = 0;
  int64_t now = 0;
  BellSound bell([&] { ++rings; }, [&] { return now; });
  struct Step {
    int64_t at_ms;
    int freq_hz;  // 0: silence
    int rings_after;
  };
  // "L16O3EC": two notes of 109 ms with 16 ms between, then a second effect later.
  const Step steps[] = {
      {0, 659, 1},   {109, 0, 1},   {125, 523, 1}, {234, 0, 1},
      {250, 523, 1},  // too soon after the last ring
      {500, 0, 1},   {600, 659, 2}, {700, 700, 2},  // a tone that changes without silence does not ring
      {800, 0, 2},   {1200, 440, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at_ms);
    now = s.at_ms * kMs;
    if (s.freq_hz) bell.tone(s.freq_hz);
    else bell.silence();
    EXPECT_EQ(rings, s.rings_after);
  }
}

TEST(BellSound, ToneOfZeroIsSilence) {
  int rings = 0;
  int64_t now = 0;
  BellSound bell([&] { ++rings; }, [&] { return now; });
  bell.tone(440);
  bell.tone(0);
  now = 1000 * kMs;
  bell.tone(440);
  EXPECT_EQ(rings, 2);
}

// The samples of tone changes at given milliseconds, up to end_ms.
std::vector<int16_t> render(std::initializer_list<std::pair<int, int>> changes, int end_ms) {
  ToneTimeline t(kRate, 1000 * kMs);
  for (auto [at_ms, freq] : changes) t.change(1000 * kMs + at_ms * kMs, freq);
  std::vector<int16_t> out;
  t.render(1000 * kMs + end_ms * kMs, out);
  return out;
}

void expect_tones(const std::vector<int16_t>& samples, const std::vector<Tone>& want) {
  auto got = tones_in(samples, kRate, kFull / 4);
  std::string seen;
  for (const auto& t : got) seen += std::to_string(t.start_ms) + "+" + std::to_string(t.length_ms) + "@" + std::to_string(t.freq_hz) + " ";
  ASSERT_EQ(got.size(), want.size()) << seen;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].freq_hz, want[i].freq_hz, want[i].freq_hz * 0.005);
    EXPECT_NEAR(got[i].start_ms, want[i].start_ms, 1.0);
    // A run of sound is heard from a little into its fade-in to a little into its fade-out.
    EXPECT_NEAR(got[i].length_ms, want[i].length_ms, 2.0);
  }
}

TEST(ToneTimeline, NotesLastAsLongAsTheyWereHeld) {
  // Sound effect 6: four notes of a tick each, without a pause.
  const int tick_ms = 55;
  expect_tones(render({{0, 659}, {tick_ms, 523}, {2 * tick_ms, 659}, {3 * tick_ms, 523}, {4 * tick_ms, 0}}, 300),
               {{0, 55, 659}, {55, 55, 523}, {110, 55, 659}, {165, 55, 523}});
  // "L16O3EC": 109 ms of sound, 16 of silence.
  expect_tones(render({{0, 659}, {109, 0}, {125, 523}, {234, 0}}, 300), {{0, 109, 659}, {125, 109, 523}});
  // Sound effect 10, a rising run; 1760 Hz is the highest the program plays.
  expect_tones(render({{0, 220}, {55, 880}, {110, 1760}, {165, 0}}, 200), {{0, 55, 220}, {55, 55, 880}, {110, 55, 1760}});
}

// Wherever in the wave a note gives way to the next, the recording reads as
// the two notes: the half period cut at the change is no note of its own.
TEST(ToneTimeline, AChangeAtAnyPhaseReadsAsTwoNotes) {
  for (int shift_us = 0; shift_us < 1000; shift_us += 20) {
    SCOPED_TRACE(shift_us);
    ToneTimeline t(kRate, 0);
    t.change(0, 1319);
    t.change(55 * kMs + shift_us * 1000, 1760);
    t.change(110 * kMs, 0);
    std::vector<int16_t> out;
    t.render(200 * kMs, out);
    auto got = tones_in(out, kRate, kFull / 4);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].freq_hz, 1319, 1319 * 0.005);
    EXPECT_NEAR(got[1].freq_hz, 1760, 1760 * 0.005);
    EXPECT_NEAR(got[0].length_ms + got[1].length_ms, 110, 2.0);
  }
}

TEST(ToneTimeline, ChangesSplitAcrossRendersLandWhereTheyHappened) {
  ToneTimeline whole(kRate, 0), parts(kRate, 0);
  std::vector<int16_t> a, b;
  for (auto* t : {&whole, &parts}) {
    t->change(0, 659);
    t->change(55 * kMs, 523);
    t->change(110 * kMs, 0);
  }
  whole.render(200 * kMs, a);
  for (int64_t ms : {3, 7, 54, 56, 100, 111, 200}) parts.render(ms * kMs, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), static_cast<size_t>(kRate / 5));
}

TEST(SquareWave, FadesInAndOutWithoutAClick) {
  SquareWave w(kRate);
  std::vector<int16_t> out;
  w.fill(1000, static_cast<size_t>(kRate / 100), out);  // 10 ms
  const size_t fade = static_cast<size_t>(kRate * SquareWave::kFadeMs / 1000);
  // The first sample is near silence; full level only after the fade.
  EXPECT_LT(std::abs(out[0]), kFull / 50);
  EXPECT_LT(std::abs(out[fade / 2]), kFull * 3 / 4);
  EXPECT_EQ(std::abs(out[fade + 1]), kFull);
  size_t on = out.size();
  w.fill(0, static_cast<size_t>(kRate / 100), out);
  // Silence fades the last tone out, then stays at zero.
  EXPECT_GT(std::abs(out[on + 1]), kFull * 3 / 4);
  EXPECT_LT(std::abs(out[on + fade / 2 + 1]), kFull * 3 / 4);
  for (size_t i = on + fade; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  // The level rises and falls by no more than a fade's step from one sample to the next.
  for (size_t i = 1; i < out.size(); ++i)
    ASSERT_LE(std::abs(std::abs(out[i]) - std::abs(out[i - 1])), kFull / static_cast<int>(fade) + 1) << i;
}

TEST(SquareWave, PhaseCarriesFromBlockToBlockAndAcrossNotes) {
  SquareWave whole(kRate), parts(kRate);
  std::vector<int16_t> a, b;
  whole.fill(659, 3000, a);
  whole.fill(523, 3000, a);
  for (size_t n : {1u, 999u, 2000u}) parts.fill(659, n, b);
  for (size_t n : {1500u, 1500u}) parts.fill(523, n, b);
  EXPECT_EQ(a, b);
  // A change of note does not pass through silence.
  for (size_t i = 2990; i < 3010; ++i) EXPECT_EQ(std::abs(a[i]), kFull) << i;
}

TEST(SquareWave, SilenceAndTonesTooHighForTheRate) {
  SquareWave w(8000);
  std::vector<int16_t> out;
  w.fill(0, 100, out);
  w.fill(5000, 100, out);
  EXPECT_EQ(out, std::vector<int16_t>(200, 0));
}

// A sound library that cannot be loaded, or lacks its functions, opens no
// stream, so that the next device in order plays; the log says why.
TEST(SoundLibraries, OneThatCannotBeLoadedOpensNoStream) {
  struct Case {
    const char* label;
    std::unique_ptr<PcmOutput> (*open)(const std::string&);
    const char* soname;
    const char* logged;
  };
  const Case cases[] = {
      {"no sound server library", open_pulse_output_through, "libpulse-simple-not-here.so.0",
       "proplex: sound server: libpulse-simple-not-here.so.0: cannot open"},
      {"no ALSA", open_alsa_output_through, "libasound-not-here.so.2",
       "proplex: sound: ALSA: libasound-not-here.so.2: cannot open"},
      {"ALSA lacking its functions", open_alsa_output_through, "libc.so.6", "undefined symbol: snd_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<PcmOutput> out;
    std::string log = testing_support::captured_stderr([&] { out = c.open(c.soname); });
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// Where nothing could answer, the sound libraries are not loaded at all.
TEST(SoundPlaces, ALibraryIsTriedOnlyWhereSomethingMayAnswer) {
  testing_support::TempFolder folder;
  namespace fsys = std::filesystem;
  const fsys::path run = folder.path / "run", snd = folder.path / "snd";
  fsys::create_directories(run);
  fsys::create_directories(snd);
  auto make = [](const fsys::path& p) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p) << "";
  };
  struct Case {
    const char* label;
    std::string pulse_server;
    std::vector<fsys::path> present;
    bool server, alsa;
  };
  const Case cases[] = {
      {"nothing at all", "", {}, false, false},
      {"a server named", "unix:/somewhere/native", {}, true, false},
      {"the user's server socket", "", {run / "pulse/native"}, true, false},
      {"the system's server socket", "", {folder.path / "system/native"}, true, false},
      {"a PipeWire socket for ALSA's plugin", "", {run / "pipewire-0"}, false, true},
      {"a playback device", "", {snd / "controlC0", snd / "pcmC0D0p"}, false, true},
      {"a capture device only", "", {snd / "controlC0", snd / "pcmC0D0c"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& p : c.present) make(p);
    SoundPlaces at;
    at.pulse_server = c.pulse_server;
    at.runtime_dir = run.string();
    at.system_pulse = (folder.path / "system/native").string();
    at.dev_snd = snd.string();
    EXPECT_EQ(sound_server_may_answer(at), c.server);
    EXPECT_EQ(alsa_may_answer(at), c.alsa);
    for (const auto& p : c.present) fsys::remove(p);
  }
  SoundPlaces nowhere;
  nowhere.dev_snd = (folder.path / "no-such-folder").string();
  nowhere.system_pulse = (folder.path / "no-such-socket").string();
  EXPECT_FALSE(sound_server_may_answer(nowhere));
  EXPECT_FALSE(alsa_may_answer(nowhere));
}

// ALSA's default device on a real card takes the stream's format and rate
// and plays a tenth of a second of tone to its end. Only a machine with a
// sound card can run it.
TEST(SoundCard, AlsaPlaysATenthOfASecondOnTheDefaultDevice) {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  if (!std::getline(cards, first) || first.find("no soundcards") != std::string::npos)
    GTEST_SKIP() << "no sound card here (/proc/asound/cards)";
  std::unique_ptr<PcmOutput> out;
  std::string log = testing_support::captured_stderr([&] { out = open_alsa_output(); });
  ASSERT_NE(out, nullptr) << log;
  SquareWave wave(kRate);
  std::vector<int16_t> samples;
  wave.fill(440, static_cast<size_t>(kRate / 10), samples);
  EXPECT_TRUE(out->write(samples.data(), samples.size()));
  out->drain();
}

}  // namespace
}  // namespace host
