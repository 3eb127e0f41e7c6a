// The speaker's stream through the sound server, with PulseAudio's simple
// API (PipeWire serves it too). The library is loaded when the first
// stream opens.
#pragma once
#include <memory>
#include <string>

#include "host/sound/tone_stream.h"

namespace host {

inline constexpr const char* kPulseSoname = "libpulse-simple.so.0";

// A stream at StreamSound::kRateHz, or null when no server takes one or
// the library (soname) cannot be loaded (the reason goes to the log).
std::unique_ptr<PcmOutput> open_pulse_output();
std::unique_ptr<PcmOutput> open_pulse_output_through(const std::string& soname);

}  // namespace host
