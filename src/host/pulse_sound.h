// The speaker's stream through the sound server, with PulseAudio's simple
// API (PipeWire serves it too).
#pragma once
#include <memory>

#include "host/tone_stream.h"

namespace host {

// A stream at StreamSound::kRateHz, or null when no server takes one (the
// reason goes to the log).
std::unique_ptr<PcmOutput> open_pulse_output();

}  // namespace host
