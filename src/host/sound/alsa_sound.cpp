// The speaker's stream to ALSA's default device, with libasound loaded late.
#include "host/sound/alsa_sound.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>

#include "host/shared_library.h"

namespace host {
namespace {

// The functions of ALSA the speaker is played through.
#define ALSA_FUNCTIONS(X)                                                                                 \
  X(snd_lib_error_set_handler) X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_set_params) X(snd_pcm_writei) \
  X(snd_pcm_recover) X(snd_pcm_drain) X(snd_pcm_sw_params_malloc) X(snd_pcm_sw_params_free)            \
  X(snd_pcm_sw_params_current) X(snd_pcm_sw_params_set_start_threshold) X(snd_pcm_sw_params) X(snd_strerror)
struct AlsaLibrary {
  ALSA_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit AlsaLibrary(SharedLibrary& lib) { ALSA_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

// ALSA would print what it thinks of the machine's cards on the terminal.
void quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public PcmOutput {
 public:
  AlsaOutput(std::unique_ptr<const AlsaLibrary> alsa, snd_pcm_t* pcm) : alsa_(std::move(alsa)), pcm_(pcm) {}
  ~AlsaOutput() override { alsa_->snd_pcm_close(pcm_); }
  bool write(const int16_t* samples, size_t count) override {
    while (count > 0) {
      snd_pcm_sframes_t n = alsa_->snd_pcm_writei(pcm_, samples, count);
      if (n < 0) {
        // An underrun or a suspend: start again; anything else ends the stream.
        if (alsa_->snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      samples += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  void drain() override { alsa_->snd_pcm_drain(pcm_); }

 private:
  std::unique_ptr<const AlsaLibrary> alsa_;
  snd_pcm_t* pcm_;
};

}  // namespace

std::unique_ptr<PcmOutput> open_alsa_output() { return open_alsa_output_through(kAlsaSoname); }

std::unique_ptr<PcmOutput> open_alsa_output_through(const std::string& soname) {
  std::string why;
  auto alsa = load_library<AlsaLibrary>(soname, why);
  if (alsa == nullptr) {
    std::fprintf(stderr, "proplex: sound: ALSA: %s\n", why.c_str());
    return nullptr;
  }
  const AlsaLibrary& a = *alsa;
  a.snd_lib_error_set_handler(quiet);
  snd_pcm_t* pcm = nullptr;
  int err = a.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    std::fprintf(stderr, "proplex: sound: ALSA: %s\n", a.snd_strerror(err));
    return nullptr;
  }
  constexpr unsigned kLatencyUs = StreamSound::kLeadMs * 3 * 1000;
  err = a.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, StreamSound::kRateHz, 1,
                             kLatencyUs);
  // Playing starts once half of the stream's lead is there, not when the buffer is full.
  snd_pcm_sw_params_t* sw = nullptr;
  if (err >= 0 && (err = a.snd_pcm_sw_params_malloc(&sw)) >= 0) {
    if ((err = a.snd_pcm_sw_params_current(pcm, sw)) >= 0 &&
        (err = a.snd_pcm_sw_params_set_start_threshold(pcm, sw, StreamSound::kRateHz * StreamSound::kLeadMs / 2000)) >= 0)
      err = a.snd_pcm_sw_params(pcm, sw);
    a.snd_pcm_sw_params_free(sw);
  }
  if (err < 0) {
    std::fprintf(stderr, "proplex: sound: ALSA: %s\n", a.snd_strerror(err));
    a.snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(std::move(alsa), pcm);
}

}  // namespace host
