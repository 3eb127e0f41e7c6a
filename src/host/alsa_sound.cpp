#include "host/alsa_sound.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>

namespace host {
namespace {

// ALSA would print what it thinks of the machine's cards on the terminal.
void quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public PcmOutput {
 public:
  explicit AlsaOutput(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaOutput() override { snd_pcm_close(pcm_); }
  bool write(const int16_t* samples, size_t count) override {
    while (count > 0) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, count);
      if (n < 0) {
        // An underrun or a suspend: start again; anything else ends the stream.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      samples += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  void drain() override { snd_pcm_drain(pcm_); }

 private:
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<PcmOutput> open_alsa_output() {
  snd_lib_error_set_handler(quiet);
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    std::fprintf(stderr, "proplex: sound: ALSA: %s\n", snd_strerror(err));
    return nullptr;
  }
  constexpr unsigned kLatencyUs = StreamSound::kLeadMs * 3 * 1000;
  err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, StreamSound::kRateHz, 1,
                           kLatencyUs);
  // Playing starts once half of the stream's lead is there, not when the buffer is full.
  snd_pcm_sw_params_t* sw = nullptr;
  if (err >= 0 && (err = snd_pcm_sw_params_malloc(&sw)) >= 0) {
    if ((err = snd_pcm_sw_params_current(pcm, sw)) >= 0 &&
        (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, StreamSound::kRateHz * StreamSound::kLeadMs / 2000)) >= 0)
      err = snd_pcm_sw_params(pcm, sw);
    snd_pcm_sw_params_free(sw);
  }
  if (err < 0) {
    std::fprintf(stderr, "proplex: sound: ALSA: %s\n", snd_strerror(err));
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(pcm);
}

}  // namespace host
