// The locale's decimal key. Where LC_NUMERIC writes "1,5" the keypad's
// decimal key sends a comma; the key decoder then hands every typed comma to
// the emulated PC as that key (the keypad's Del/. key with its comma), which
// amounts and the calculator read as the point and text fields as a comma.
#pragma once

namespace host {

// True when the locale in force writes numbers with a decimal comma. The
// terminal asks once, at start, after setlocale.
bool locale_decimal_comma();

}  // namespace host
