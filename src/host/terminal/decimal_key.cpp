// Asks the C library which decimal point the user's LC_NUMERIC uses.
#include "host/terminal/decimal_key.h"

#include <clocale>
#include <cstring>

namespace host {

bool locale_decimal_comma() {
  const std::lconv* lc = std::localeconv();
  return lc != nullptr && lc->decimal_point != nullptr && std::strcmp(lc->decimal_point, ",") == 0;
}

}  // namespace host
