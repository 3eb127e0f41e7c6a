// The pop-up adding-machine calculator with its paper tape.
#pragma once
#include <string>

#include "console/console.h"

namespace calc {

using console::Console;

// Runs the calculator in an 18 × 22 window at (top, left) until the user
// closes it; the cells under it and the cursor position are restored.
void CALC(Console& con, int top, int left, int foreground, int background);

// The keys that end an entry, as CALCEDIT reports them.
enum EditKey {
  kEditPlus = 1,
  kEditMinus = 2,
  kEditTimes = 3,
  kEditDivide = 4,
  kEditEquals = 5,
  kEditF7 = 7,
  kEditEnter = 13,
  kEditEsc = 27,
};

// One step of the tape, total op entry, for op one of + - * / (any other
// keeps the total). A division by zero gives 0 and sets divided_by_zero.
double combine(double total, char op, double entry, bool& divided_by_zero);

inline constexpr int kEntryCells = 13;      // the entry field's width
inline constexpr double kEntryLimit = 1e10;  // an entry above it cannot leave the field

// Edits the 13-cell entry field from (row, col) in attr, starting blank,
// until an operator, "=", Enter, F7 or Esc ends it with a value no greater
// than kEntryLimit. key_code is the ending key (EditKey), line the field's
// 13 characters, col the cursor column at the end.
void CALCEDIT(Console& con, int attr, int& key_code, std::string& line, int row, int& col);

}  // namespace calc
