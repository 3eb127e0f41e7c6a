#include "calc/calc.h"

namespace calc {

// Not built yet.
void CALC(Console&, int, int, int, int) {}

}  // namespace calc
