/*
 * Plays 16-bit mono samples through a PulseAudio playback stream. open_pulse_output() connects
 * first and wraps the stream only on success, so a PulseOutput holds a live connection from
 * construction until its destructor frees it.
 */
#include "host/pulse_sound.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>

namespace host {
namespace {

class PulseOutput final : public PcmOutput {
 public:
  // Takes over s, which must not be null.
  explicit PulseOutput(pa_simple* s) : s_(s) {}
  ~PulseOutput() override { pa_simple_free(s_); }
  bool write(const int16_t* samples, size_t count) override {
    int err = 0;
    // The library counts bytes, not samples.
    return pa_simple_write(s_, samples, count * sizeof(int16_t), &err) >= 0;
  }
  void drain() override {
    int err = 0;
    pa_simple_drain(s_, &err);
  }

 private:
  pa_simple* s_;
};

// Dividing before the sample size is applied keeps whole samples: at 22050 Hz, 10 ms would be 220
// samples, 440 bytes.
uint32_t bytes_of_ms(int ms) { return static_cast<uint32_t>(StreamSound::kRateHz * ms / 1000 * sizeof(int16_t)); }

}  // namespace

std::unique_ptr<PcmOutput> open_pulse_output() {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = StreamSound::kRateHz;
  spec.channels = 1;
  // Room for more than the stream runs ahead, so that a write never waits;
  // playing starts once half of that lead is there.
  pa_buffer_attr attr{};
  // The value -1 leaves a field to the server's default.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = bytes_of_ms(StreamSound::kLeadMs * 3);
  attr.prebuf = bytes_of_ms(StreamSound::kLeadMs / 2);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "Proplex", PA_STREAM_PLAYBACK, nullptr, "speaker", &spec, nullptr, &attr, &err);
  if (s == nullptr) {
    std::fprintf(stderr, "proplex: sound server: %s\n", pa_strerror(err));
    return nullptr;
  }
  return std::make_unique<PulseOutput>(s);
}

}  // namespace host
