// Data entry: the screen of one rental record, its field sequence, finding a
// record by its unit name, and the commands add, change, delete and view.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "records/records.h"

namespace widgets {
struct LockIndicator;
}

namespace entry {

using console::Console;

// One update of this run that U at the prompt can take back. It holds what
// puts the books back and what they must hold for that to be sound: the
// count and one record as the update left them.
struct UndoStep {
  enum Kind : uint8_t { kAdd, kChange, kDelete } kind = kAdd;
  int16_t record = 0;  // the record added, changed or deleted
  int16_t count = 0;   // RECCOUNT right after the update
  // The record at `check` (0: none) right after the update, by its checksum.
  int16_t check = 0;
  uint64_t check_sum = 0;
  // An add: the bytes that lay at its place past the count (zeros where
  // RENT.XD did not reach); a change: the record before; a delete: the record deleted.
  records::RecordBytes old{};
  // An add: RENT.XD's length before it, which its undo cuts the file back to.
  int64_t rent_before = 0;
  // RENT.XD's length right after the update: no update or undo since makes
  // it shorter, only an erase or another file put in its place.
  int64_t rent_length = 0;
};

// The steps that can be taken back, oldest first; the oldest go beyond kUndoSteps.
inline constexpr size_t kUndoSteps = 1000;

struct EntryState {
  std::string ENTRYCMD;  // the command key; emptied by a confirmed search for change and view
  int16_t FOUNDFLAG = 0;
  int16_t FOUNDREC = 0;
  int INPUTATTR = 0x70;
  int16_t picked = 0;  // the record picked from the list of units for this search; 0 when none was
  std::vector<UndoStep> undo;
};

struct DataEntry {
  Console& con;
  widgets::LockIndicator& locks;
  records::Buffers& rec;
  EntryState& st;
  // Prints the one-record report of the viewed record (FOUNDREC). Returns
  // true when the program goes on at the main menu, false when the report
  // ended at its unit-name check and the data entry prompt goes on.
  std::function<bool()> print_viewed;
};

// The form's labels in record order: rows 3 to 8; the 30 amounts (rows 9 to
// 22, then 6 to 21 of the right column); row 22 of the right column.
extern const char* const kTextLabels[6];
extern const char* const kAmountLabels[records::kAmounts];
extern const char* const kPrintTagLabel;

// Main menu item 1. Returns when the user goes back to the main menu.
void enter_data_entry(DataEntry& de);

// "RECORD NOT FOUND" with its sound, until a key; then the message is removed.
void record_not_found(Console& con);

// A unit's name as its record holds it.
using UnitName = std::array<char, records::kUnitNameWidth>;
// The name a search for a change, delete or view looks for once name (code
// page 437) is typed into the unit name: a to z in capitals, as the field
// takes them, the rest of the field blank, "XXX" for blanks alone. False
// when name, its trailing blanks aside, is longer than the field.
bool typed_unit_name(std::string_view name, UnitName& wanted);
// True when the search stops at rec to ask about it, for the name wanted.
bool search_finds(const records::RENTREC& rec, const UnitName& wanted);

}  // namespace entry
