// Sound devices for the speaker on a machine without one: square waves
// through the sound server (PulseAudio, or PipeWire serving its clients) or
// else ALSA, the terminal's bell where there is neither, or silence. None
// ever holds the program up: the waves are made and played by a thread of
// their own (host/sound/tone_stream.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// Samples of the speaker, signed 16-bit: a square wave whose phase carries
// across blocks and across a change of frequency (the speaker's timer is
// only given a new divisor), faded in from silence and out into silence
// over kFadeMs, so that no click is heard.
class SquareWave {
 public:
  static constexpr int16_t kAmplitude = 8000;
  static constexpr int kFadeMs = 2;
  explicit SquareWave(int rate_hz);
  // Appends count samples of freq_hz (0: silence) to out.
  void fill(int freq_hz, size_t count, std::vector<int16_t>& out);

 private:
  int rate_hz_;
  int fade_samples_;
  int gain_ = 0;      // 0 (silent) to fade_samples_ (full)
  int freq_hz_ = 0;   // the tone sounding or fading out
  int64_t phase_ = 0;  // position in the period, in units of 1/rate_hz of a cycle times freq
};

// The device for --sound=bell: ring is what rings the bell.
std::unique_ptr<SoundSink> make_bell_sound(std::function<void()> ring);
// The device for --sound=auto: the sound server, else ALSA, else the bell.
// Nothing is opened before the first tone.
std::unique_ptr<SoundSink> make_auto_sound(std::function<void()> ring);

// Whether a sound server or ALSA could answer at all, judged without loading
// their libraries (which cost more memory than the rest of the program): a
// server named by PULSE_SERVER, or a socket of one in the user's runtime
// folder or the system's; for ALSA a playback device in dev_snd, or a
// PipeWire socket its plugin may reach. On a machine with neither (a server
// reached over SSH) the bell is used at once.
struct SoundPlaces {
  std::string pulse_server;  // $PULSE_SERVER
  std::string runtime_dir;   // $XDG_RUNTIME_DIR
  std::string system_pulse = "/run/pulse/native";
  std::string dev_snd = "/dev/snd";
  static SoundPlaces of_this_machine();
};
bool sound_server_may_answer(const SoundPlaces& at);
bool alsa_may_answer(const SoundPlaces& at);

}  // namespace host
