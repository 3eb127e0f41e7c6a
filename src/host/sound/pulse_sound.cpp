// The speaker's stream through the sound server, with libpulse-simple loaded late.
#include "host/sound/pulse_sound.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>

#include "host/shared_library.h"

namespace host {
namespace {

// The functions of the simple API the speaker is played through;
// pa_strerror comes with it from the library it is built on.
#define PULSE_FUNCTIONS(X) X(pa_simple_new) X(pa_simple_write) X(pa_simple_drain) X(pa_simple_free) X(pa_strerror)
struct PulseLibrary {
  PULSE_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit PulseLibrary(SharedLibrary& lib) { PULSE_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

class PulseOutput final : public PcmOutput {
 public:
  PulseOutput(std::unique_ptr<const PulseLibrary> pulse, pa_simple* s) : pulse_(std::move(pulse)), s_(s) {}
  ~PulseOutput() override { pulse_->pa_simple_free(s_); }
  bool write(const int16_t* samples, size_t count) override {
    int err = 0;
    return pulse_->pa_simple_write(s_, samples, count * sizeof(int16_t), &err) >= 0;
  }
  void drain() override {
    int err = 0;
    pulse_->pa_simple_drain(s_, &err);
  }

 private:
  std::unique_ptr<const PulseLibrary> pulse_;
  pa_simple* s_;
};

uint32_t bytes_of_ms(int ms) { return static_cast<uint32_t>(StreamSound::kRateHz * ms / 1000 * sizeof(int16_t)); }

}  // namespace

std::unique_ptr<PcmOutput> open_pulse_output() { return open_pulse_output_through(kPulseSoname); }

std::unique_ptr<PcmOutput> open_pulse_output_through(const std::string& soname) {
  std::string why;
  auto pulse = load_library<PulseLibrary>(soname, why);
  if (pulse == nullptr) {
    std::fprintf(stderr, "proplex: sound server: %s\n", why.c_str());
    return nullptr;
  }
  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16LE;
  format.rate = StreamSound::kRateHz;
  format.channels = 1;
  // Room for more than the stream runs ahead, so that a write never waits;
  // playing starts once half of that lead is there.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = bytes_of_ms(StreamSound::kLeadMs * 3);
  attr.prebuf = bytes_of_ms(StreamSound::kLeadMs / 2);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int err = 0;
  pa_simple* s =
      pulse->pa_simple_new(nullptr, "Proplex", PA_STREAM_PLAYBACK, nullptr, "speaker", &format, nullptr, &attr, &err);
  if (s == nullptr) {
    std::fprintf(stderr, "proplex: sound server: %s\n", pulse->pa_strerror(err));
    return nullptr;
  }
  return std::make_unique<PulseOutput>(std::move(pulse), s);
}

}  // namespace host
