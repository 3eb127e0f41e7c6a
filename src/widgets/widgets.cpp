/*
 * Gives the editors bodies that draw nothing and read no key: exit_code becomes 0, the other
 * arguments stay untouched.
 */
#include "widgets/widgets.h"

namespace widgets {

// Not built yet.
void TEXTIN(Console&, std::string&, int, int, int, int& exit_code, int) { exit_code = 0; }
void NUMIN(Console&, LockIndicator&, double&, int&, int, int& exit_code, int) { exit_code = 0; }
void YESNOB(Console&, LockIndicator&, std::string&, int& exit_code, int) { exit_code = 0; }
void CAPNUM(Console&, LockIndicator&) {}

}  // namespace widgets
