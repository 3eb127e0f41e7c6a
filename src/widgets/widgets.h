// The field editors and the yes/no box of data entry, and the lock-key
// indicator. Exit codes of the editors: 0 next, 1 previous, 2 escape.
#pragma once
#include <string>

#include "console/console.h"

namespace widgets {

using console::Console;

inline constexpr int kExitNext = 0;
inline constexpr int kExitPrevious = 1;
inline constexpr int kExitEscape = 2;

// What CAPNUM last drew, kept for the whole run.
struct LockIndicator {
  int last_caps = 0;  // 0 or 0x40
  int last_num = 0;   // 0 or 0x20
};

// Edits a text field of max_length cells from the cursor.
void TEXTIN(Console& con, std::string& text, int max_length, int digits_only, int upper_case, int& exit_code, int attr);
// Edits an amount in a picture of `digits` integer positions and `decimals` decimals.
void NUMIN(Console& con, LockIndicator& locks, double& value, int& digits, int decimals, int& exit_code, int attr);
// A one-cell Y/N answer at the cursor.
void YESNOB(Console& con, LockIndicator& locks, std::string& answer, int& exit_code, int attr);
// Redraws " CAP " and " NUM " on row 25 where the lock states changed.
void CAPNUM(Console& con, LockIndicator& locks);

}  // namespace widgets
