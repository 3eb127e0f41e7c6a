// Sound devices for the speaker on a machine without one: the terminal's
// bell, and square waves played through the system's audio player when one
// is installed and there is a sound card. Neither ever holds the program up.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/frontend.h"

namespace host {

using pc::SoundSink;

// Rings the terminal bell at the start of a tone that follows silence, and
// not again until a gap has passed, so that one sound effect of many notes
// is one ring rather than a rattle.
class BellSound final : public SoundSink {
 public:
  static constexpr int64_t kGapNs = 300'000'000;
  BellSound(std::function<void()> ring, std::function<int64_t()> now_ns);
  void tone(int freq_hz) override;
  void silence() override { sounding_ = false; }

 private:
  std::function<void()> ring_;
  std::function<int64_t()> now_ns_;
  bool sounding_ = false;
  bool rung_ = false;
  int64_t last_ring_ns_ = 0;
};

// Samples of a square wave, unsigned 8-bit, the phase carried from one
// block to the next so that a tone has no clicks where blocks meet.
class SquareWave {
 public:
  static constexpr uint8_t kHigh = 128 + 48, kLow = 128 - 48, kQuiet = 128;
  explicit SquareWave(int rate_hz) : rate_hz_(rate_hz) {}
  // Appends count samples of freq_hz (0: silence) to out.
  void fill(int freq_hz, size_t count, std::vector<uint8_t>& out);

 private:
  int rate_hz_;
  int64_t phase_ = 0;  // position in the period, in units of 1/rate_hz of a cycle times freq
};

// The device for --sound=bell: ring is what rings the bell.
std::unique_ptr<SoundSink> make_bell_sound(std::function<void()> ring);
// The device for --sound=auto: square waves through the audio player when
// it is there and a sound card is, else the bell.
std::unique_ptr<SoundSink> make_auto_sound(std::function<void()> ring);

}  // namespace host
