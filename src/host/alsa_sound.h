// The speaker's stream straight to ALSA's default device, where there is no
// sound server.
#pragma once
#include <memory>

#include "host/tone_stream.h"

namespace host {

// A stream at StreamSound::kRateHz, or null when the device will not open
// (the reason goes to the log; ALSA's own messages are kept quiet).
std::unique_ptr<PcmOutput> open_alsa_output();

}  // namespace host
