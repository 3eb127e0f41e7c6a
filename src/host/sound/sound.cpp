// Sound devices for the speaker: the terminal bell, and square waves played
// through the sound server or ALSA from a thread of their own.
#include "host/sound/sound.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "host/sound/alsa_sound.h"
#include "host/sound/pulse_sound.h"
#include "host/real_clock.h"
#include "host/sound/tone_stream.h"

namespace host {
namespace {

// The speaker as the first device that opens: the sound server, else
// ALSA, else the bell. Nothing is opened before the first tone, so that no
// device is held for nothing.
class AutoSound final : public SoundSink {
 public:
  explicit AutoSound(std::function<void()> ring) : ring_(std::move(ring)) {}
  void tone(int freq_hz) override {
    if (sink_) {
      sink_->tone(freq_hz);
      return;
    }
    // The note is as long as the program holds it from now, however long
    // the device takes to open.
    int64_t asked = monotonic_ns();
    const SoundPlaces at = SoundPlaces::of_this_machine();
    const struct {
      OpenOutput open;
      bool may_answer;
    } outputs[] = {{open_pulse_output, sound_server_may_answer(at)}, {open_alsa_output, alsa_may_answer(at)}};
    for (const auto& [open, may_answer] : outputs) {
      if (!may_answer) continue;
      if (auto out = open()) {
        auto stream = std::make_unique<StreamSound>(std::move(out), open, ring_);
        stream->tone_since(freq_hz, asked);
        sink_ = std::move(stream);
        return;
      }
    }
    sink_ = make_bell_sound(ring_);
    sink_->tone(freq_hz);
  }
  void silence() override {
    if (sink_) sink_->silence();
  }

 private:
  std::function<void()> ring_;
  std::unique_ptr<SoundSink> sink_;
};

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

SoundPlaces SoundPlaces::of_this_machine() {
  SoundPlaces at;
  if (const char* s = std::getenv("PULSE_SERVER")) at.pulse_server = s;
  if (const char* s = std::getenv("XDG_RUNTIME_DIR")) at.runtime_dir = s;
  return at;
}

bool sound_server_may_answer(const SoundPlaces& at) {
  if (!at.pulse_server.empty()) return true;
  return (!at.runtime_dir.empty() && exists(at.runtime_dir + "/pulse/native")) || exists(at.system_pulse);
}

bool alsa_may_answer(const SoundPlaces& at) {
  if (!at.runtime_dir.empty() && exists(at.runtime_dir + "/pipewire-0")) return true;
  DIR* d = ::opendir(at.dev_snd.c_str());
  if (d == nullptr) return false;
  bool playback = false;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') {
      playback = true;
      break;
    }
  }
  ::closedir(d);
  return playback;
}

BellSound::BellSound(std::function<void()> ring, std::function<int64_t()> now_ns)
    : ring_(std::move(ring)), now_ns_(std::move(now_ns)) {}

void BellSound::tone(int freq_hz) {
  if (freq_hz <= 0) {
    silence();
    return;
  }
  if (sounding_) return;
  sounding_ = true;
  int64_t now = now_ns_();
  if (rung_ && now - last_ring_ns_ < kGapNs) return;
  rung_ = true;
  last_ring_ns_ = now;
  ring_();
}

SquareWave::SquareWave(int rate_hz) : rate_hz_(rate_hz), fade_samples_(std::max(1, rate_hz * kFadeMs / 1000)) {}

void SquareWave::fill(int freq_hz, size_t count, std::vector<int16_t>& out) {
  // A tone above what the rate can carry is silence.
  bool sounding = freq_hz > 0 && freq_hz * 2 <= rate_hz_;
  if (sounding) freq_hz_ = freq_hz;
  for (size_t i = 0; i < count; ++i) {
    if (sounding && gain_ < fade_samples_) ++gain_;
    if (!sounding && gain_ > 0) --gain_;
    if (gain_ == 0) {
      out.push_back(0);
      continue;
    }
    int level = phase_ * 2 < rate_hz_ ? kAmplitude : -kAmplitude;
    out.push_back(static_cast<int16_t>(level * gain_ / fade_samples_));
    phase_ += freq_hz_;
    if (phase_ >= rate_hz_) phase_ -= rate_hz_;
  }
  if (gain_ == 0) phase_ = 0;  // the next tone starts at the top of its wave
}

std::unique_ptr<SoundSink> make_bell_sound(std::function<void()> ring) {
  return std::make_unique<BellSound>(std::move(ring), monotonic_ns);
}

std::unique_ptr<SoundSink> make_auto_sound(std::function<void()> ring) { return std::make_unique<AutoSound>(std::move(ring)); }

}  // namespace host
