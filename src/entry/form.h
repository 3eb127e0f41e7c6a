// The pieces of data entry that its commands are made of: the screen, the
// field sequence over the 36 fields, the rent total, and finding a record by
// its unit name.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "entry/entry.h"

namespace entry {

// ---- The screen ----

// The command prompt on row 23 from column 20, with its eight trailing blanks.
inline constexpr const char* kPrompt = "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)        ";

inline constexpr int kLabelAttr = 15;  // bright white: the title and every label
inline constexpr const char* kAmountPicture = "########.##";

// Where the value of amount i (records::Amount) stands on the screen: the
// left column holds RENTINCOME to TELEPHONE from row 9, the right column
// TRAVEL to the December rent from row 6.
struct Place {
  int row;
  int col;
};
Place amount_place(int amount);

// Text field i of a record: 0 UNITNAME, 1 TENANTNAME, 2 UNITADDR, 3 UNITCITY,
// 4 UNITSTATE, 5 UNITZIP.
inline constexpr int kTextFields = 6;
std::span<char> text_field(records::RENTREC& rec, int i);

// 0x07 on a monochrome adapter, 0x70 (black on light grey) otherwise.
int input_attr(Console& con);

// Clears the screen and draws the labels and the current record's values.
// Sets RENTINCOME to the rent total first; leaves the cursor at row 22, column 65.
void draw_screen(DataEntry& de);

// RENTINCOME = MONTHRENT 1 + ... + MONTHRENT 12, January first.
void rent_total(records::RENTREC& rec);
// The current record's rent total, computed and shown at once in its cell;
// the cursor stays where it was.
void show_rent_total(DataEntry& de);

// ---- The field sequence ----

// How ENTRYCMD sets the sequence going.
enum class Mode {
  kAdd,     // A: a new record is typed; fields open with what was typed (empty, 0 and "Y" at first)
  kSearch,  // C, D, V before the search: only the unit name is taken
  kChange,  // empty after a confirmed search: fields open with the stored values
};
Mode mode_of(const std::string& ENTRYCMD);

// One of the 36 fields, numbered from 1 in the order of the sequence.
struct Field {
  enum Kind { kText, kAmount, kTag } kind;
  int row, col;
  int index;     // kText: 0 UNITNAME .. 5 UNITZIP; kAmount: a records::Amount
  int width;     // cells of a text field (1 for the print tag); 0 for amounts
  int previous;  // the field that a backward exit goes to
};
inline constexpr int kFieldCount = 36;
const Field& field(int number);

// Stores text in a text field, blanks after it; a field left with blanks
// alone holds "XXX", and true says so.
bool store_text(std::span<char> stored, std::string_view text);

// The editors the sequence runs, each at the cursor. The program uses the
// widgets; a test can give its own.
struct Editors {
  std::function<void(std::string& text, int width, int& exit_code)> text;
  // The unit name of a search; the text editor when not given.
  std::function<void(std::string& text, int width, int& exit_code)> search_name;
  std::function<void(double& value, int& exit_code)> amount;
  std::function<void(std::string& answer, int& exit_code)> yes_no;
};
Editors widget_editors(DataEntry& de);

// Takes the user through the fields in the mode ENTRYCMD gives, storing each
// value in the current record as its field is left. The caller has set up
// the current record and drawn the screen.
void run_sequence(DataEntry& de, const Editors& ed);
inline void run_sequence(DataEntry& de) { run_sequence(de, widget_editors(de)); }

// ---- Finding a record ----

// The list of units, F2 in the unit name of a search: every unit of the
// database (name, tenant, record number) by name, in a window over the form.
// True with the chosen unit's whole UNITNAME and its record number after
// Enter; false after Esc. The cells under the window and the cursor are put
// back either way. Reads the books under the missing-data-file handler, as
// the search does.
bool pick_unit(DataEntry& de, std::string& name, int& record);
inline constexpr const char* kUnitListHint = "F2 = LIST OF UNITS";

// Asks a Y/N question on row 23 from column col until Y or N (either case)
// comes; the question is blanked again. True for Y.
bool ask_yes_no(Console& con, int col, std::string_view question);
// "RECORD r" on row 3 from column 65; r 0 blanks it.
void show_record_number(Console& con, int r);

// The current record becomes the cleared record.
void clear_current_record(DataEntry& de);

// Looks through records 1 to RECCOUNT for the current record's UNITNAME and
// asks about each match; a unit picked from the list (EntryState::picked) is
// the only one asked about. FOUNDFLAG 1: the current record is the accepted
// one, FOUNDREC its number, and ENTRYCMD emptied for a change or a view.
void search(DataEntry& de);

// ---- Undo ----

// Row 24's note that U takes back the last update, while there is one.
inline constexpr const char* kUndoHint = "U = UNDO";

// The raw bytes of record n of RENT.XD (zeros past its end), with whether
// the file reaches that far. Opens and closes the file.
records::RecordBytes record_bytes_at(Console& con, int n, bool* in_file = nullptr);
uint64_t record_sum(const records::RecordBytes& bytes);

// What an undo of an update needs, read before the update so that a failure
// here changes nothing: the add of rec as the next record, the change of
// record n into rec, the delete of record n. note_undo keeps it once the
// update is made.
UndoStep undo_of_add(Console& con, const records::RENTREC& rec);
UndoStep undo_of_change(Console& con, int n, const records::RENTREC& rec);
UndoStep undo_of_delete(Console& con, int n);
void note_undo(DataEntry& de, const UndoStep& step);

// True when the books hold what the step left: it can be taken back.
bool undo_applies(Console& con, const UndoStep& step);
// Takes the step back under the journal: all or nothing, like any update.
void apply_undo(Console& con, const UndoStep& step);

// U at the prompt: shows the unit of the last step as it will be and asks;
// Y takes it back. A note and the warning sound when there is nothing to
// undo, or when the books changed under it (then nothing older is kept either).
void undo_last(DataEntry& de);

}  // namespace entry
