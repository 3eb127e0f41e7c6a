// The field editors and the yes/no box of data entry, and the lock-key
// indicator. Exit codes of the editors: 0 next, 1 previous, 2 escape.
#pragma once
#include <cstdint>
#include <functional>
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

// Edits a text field of max_length cells from the cursor, in overwrite or
// insert mode (the cursor's shape tells which). text holds the content on
// return, blanks it took in included; a text longer than the field returns at
// once, untouched and undrawn. digits_only refuses other characters with a
// note sequence; upper_case turns a to z into capitals. The cursor is hidden
// at return.
void TEXTIN(Console& con, std::string& text, int max_length, int digits_only, int upper_case, int& exit_code, int attr);
// The character a key puts into a field that takes capitals: a to z as A to
// Z, any other as it is.
constexpr unsigned char capital(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c & 0x5F) : c; }

// A key of the caller's own for TEXTIN: on the extended key `scan`, pick
// runs; when it gives a text, that becomes the field's content and the field
// is left as with Enter. pick leaves the screen as it found it.
struct TextPick {
  uint8_t scan = 0;
  std::function<bool(std::string& text)> pick;
};
void TEXTIN(Console& con, std::string& text, int max_length, int digits_only, int upper_case, int& exit_code, int attr,
            const TextPick& pick);
// Edits an amount in a picture of `digits` integer positions and `decimals`
// decimals (a digits of 0 becomes 1, also in the caller's variable). A value
// below 1 is typed calculator-style from the units position. value is what the
// field reads on return; a value too wide for the field comes back as it was
// unless typed over. Keeps the lock indicator up while it waits.
void NUMIN(Console& con, LockIndicator& locks, double& value, int& digits, int decimals, int& exit_code, int attr);
// A one-cell Y/N answer at the cursor: "Y" or "N" when typed (either case),
// else unchanged. Keeps the lock indicator up while it waits.
void YESNOB(Console& con, LockIndicator& locks, std::string& answer, int& exit_code, int attr);
// Redraws " CAP " and " NUM " on row 25 where the lock states changed since
// they were last drawn; the cursor stays where it was.
void CAPNUM(Console& con, LockIndicator& locks);

}  // namespace widgets
