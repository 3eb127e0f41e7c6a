// The pieces of data entry that its commands are made of: the screen, the
// field sequence over the 36 fields, the rent total, and finding a record by
// its unit name.
#pragma once
#include <functional>
#include <span>
#include <string>

#include "entry/entry.h"

namespace entry {

// ---- The screen ----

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

// The current record becomes the cleared record.
void clear_current_record(DataEntry& de);

// Looks through records 1 to RECCOUNT for the current record's UNITNAME and
// asks about each match; a unit picked from the list (EntryState::picked) is
// the only one asked about. FOUNDFLAG 1: the current record is the accepted
// one, FOUNDREC its number, and ENTRYCMD emptied for a change or a view.
void search(DataEntry& de);

}  // namespace entry
