// Tests of the sound devices: when the bell rings, and the square wave's samples.
#include "host/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;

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

std::string wave(SquareWave& w, int freq, size_t n) {
  std::vector<uint8_t> out;
  w.fill(freq, n, out);
  std::string s;
  for (uint8_t v : out) s += v == SquareWave::kHigh ? 'H' : v == SquareWave::kLow ? 'L' : '.';
  return s;
}

TEST(SquareWave, HalfHighHalfLow) {
  SquareWave w(8000);
  EXPECT_EQ(wave(w, 1000, 16), "HHHHLLLLHHHHLLLL");
  SquareWave w2(8000);
  EXPECT_EQ(wave(w2, 2000, 8), "HHLLHHLL");
}

TEST(SquareWave, PhaseCarriesFromBlockToBlock) {
  SquareWave whole(8000), parts(8000);
  std::string a = wave(whole, 1000, 20);
  std::string b = wave(parts, 1000, 3);
  b += wave(parts, 1000, 9);
  b += wave(parts, 1000, 8);
  EXPECT_EQ(a, b);
}

TEST(SquareWave, SilenceAndTonesTooHighForTheRate) {
  SquareWave w(8000);
  EXPECT_EQ(wave(w, 0, 4), "....");
  EXPECT_EQ(wave(w, 5000, 4), "....");
}

}  // namespace
}  // namespace host
