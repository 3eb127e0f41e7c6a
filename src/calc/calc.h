// The pop-up adding-machine calculator with its paper tape.
#pragma once
#include "console/console.h"

namespace calc {

using console::Console;

// Runs the calculator in an 18 × 22 window at (top, left) until the user
// closes it; the cells under it and the cursor are restored.
void CALC(Console& con, int top, int left, int foreground, int background);

}  // namespace calc
