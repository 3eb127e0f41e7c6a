#include "devices/fmtnum.h"

namespace devices {

// Not built yet.
std::string FMTNUM(std::string_view, std::string_view picture) { return std::string(picture.size(), '?'); }

}  // namespace devices
