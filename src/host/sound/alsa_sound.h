// The speaker's stream straight to ALSA's default device, where there is no
// sound server. The library is loaded when the first stream opens.
#pragma once
#include <memory>
#include <string>

#include "host/sound/tone_stream.h"

namespace host {

inline constexpr const char* kAlsaSoname = "libasound.so.2";

// A stream at StreamSound::kRateHz, or null when the device will not open
// or the library (soname) cannot be loaded (the reason goes to the log;
// ALSA's own messages are kept quiet).
std::unique_ptr<PcmOutput> open_alsa_output();
std::unique_ptr<PcmOutput> open_alsa_output_through(const std::string& soname);

}  // namespace host
