// The field sequence: one editor at a time over the 36 fields of the form,
// each value stored in the current record as its field is left, Escape to
// "IS THIS OK? (YES/NO) ", and the rent total at the end, shown as soon as
// it is computed.
#include <algorithm>
#include <bitset>

#include "devices/video.h"
#include "entry/form.h"
#include "pc/keys.h"
#include "widgets/widgets.h"

namespace entry {
namespace {

using records::RENTREC;

constexpr const char* kConfirm = "IS THIS OK? (YES/NO) ";
constexpr int kConfirmRow = 23;
constexpr int kBlankRunLength = 46;
constexpr int kHintRow = 24, kHintCol = 20;  // under the prompt, while a unit name is typed for a search

// Field 7 goes back to itself: the amounts are not left backwards into the
// text fields; the way back there is a No at the confirmation.
constexpr Field kFields[kFieldCount] = {
    {Field::kText, 3, 20, 0, 25, 1},   // UNITNAME
    {Field::kText, 4, 20, 1, 40, 1},   // TENANTNAME
    {Field::kText, 5, 20, 2, 40, 2},   // UNITADDR
    {Field::kText, 6, 20, 3, 20, 3},   // UNITCITY
    {Field::kText, 7, 20, 4, 20, 4},   // UNITSTATE
    {Field::kText, 8, 20, 5, 15, 5},   // UNITZIP
    {Field::kAmount, 10, 20, records::kOtherIncome, 0, 7},
    {Field::kAmount, 11, 20, records::kAdvertising, 0, 7},
    {Field::kAmount, 12, 20, records::kCleaning, 0, 8},
    {Field::kAmount, 13, 20, records::kCommissions, 0, 9},
    {Field::kAmount, 14, 20, records::kGardening, 0, 10},
    {Field::kAmount, 15, 20, records::kInsurance, 0, 11},
    {Field::kAmount, 16, 20, records::kMortgageInt, 0, 12},
    {Field::kAmount, 17, 20, records::kJanitor, 0, 13},
    {Field::kAmount, 18, 20, records::kLegalAcct, 0, 14},
    {Field::kAmount, 19, 20, records::kRepairs, 0, 15},
    {Field::kAmount, 20, 20, records::kSupplies, 0, 16},
    {Field::kAmount, 21, 20, records::kTaxes, 0, 17},
    {Field::kAmount, 22, 20, records::kTelephone, 0, 18},
    {Field::kAmount, 6, 65, records::kTravel, 0, 19},
    {Field::kAmount, 7, 65, records::kUtilities, 0, 20},
    {Field::kAmount, 8, 65, records::kMisc, 0, 21},
    {Field::kAmount, 9, 65, records::kMonthlyRent, 0, 22},
    {Field::kAmount, 10, 65, records::kMonthRent1 + 0, 0, 23},
    {Field::kAmount, 11, 65, records::kMonthRent1 + 1, 0, 24},
    {Field::kAmount, 12, 65, records::kMonthRent1 + 2, 0, 25},
    {Field::kAmount, 13, 65, records::kMonthRent1 + 3, 0, 26},
    {Field::kAmount, 14, 65, records::kMonthRent1 + 4, 0, 27},
    {Field::kAmount, 15, 65, records::kMonthRent1 + 5, 0, 28},
    {Field::kAmount, 16, 65, records::kMonthRent1 + 6, 0, 29},
    {Field::kAmount, 17, 65, records::kMonthRent1 + 7, 0, 30},
    {Field::kAmount, 18, 65, records::kMonthRent1 + 8, 0, 31},
    {Field::kAmount, 19, 65, records::kMonthRent1 + 9, 0, 32},
    {Field::kAmount, 20, 65, records::kMonthRent1 + 10, 0, 33},
    {Field::kAmount, 21, 65, records::kMonthRent1 + 11, 0, 34},
    {Field::kTag, 22, 65, 0, 1, 35},  // PRINTTAG
};

constexpr int kAmountDigits = 8;
constexpr int kAmountDecimals = 2;

// What a text field of 1 to 6 opens with. In change and search mode the
// stored text at its full width, trailing blanks included; in an add what
// was typed there before (nothing on the first visit, the record being
// cleared), so that going back or a No at the confirmation loses no typing.
// A field that was left empty opens empty again, not with its "XXX".
std::string opening_text(std::span<const char> stored, Mode mode, bool left_empty) {
  std::string text(stored.data(), stored.size());
  if (mode != Mode::kAdd) return text;
  if (left_empty) return {};
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Edits field f; stores the result in the current record whatever the exit.
// left_empty tells, for each text field of an add, that it holds "XXX" because nothing was typed.
int edit_field(const Field& f, Mode mode, RENTREC& rec, const Editors& ed, std::bitset<kTextFields>& left_empty) {
  int exit_code = widgets::kExitNext;
  switch (f.kind) {
    case Field::kText: {
      std::span<char> stored = text_field(rec, f.index);
      const auto i = static_cast<size_t>(f.index);
      std::string text = opening_text(stored, mode, left_empty[i]);
      const bool search_name = mode == Mode::kSearch && f.index == 0 && ed.search_name;
      (search_name ? ed.search_name : ed.text)(text, f.width, exit_code);
      left_empty[i] = store_text(stored, text);
      break;
    }
    case Field::kAmount: {
      double& stored = rec.amount[static_cast<size_t>(f.index)];
      double value = stored;
      ed.amount(value, exit_code);
      stored = value;
      break;
    }
    case Field::kTag: {
      std::string tag(1, rec.PRINTTAG);
      // An add opens with the tag it holds ("Y" at first); a blank one opens empty.
      if (mode == Mode::kAdd && rec.PRINTTAG == ' ') tag.clear();
      ed.text(tag, 1, exit_code);
      rec.PRINTTAG = tag.empty() ? ' ' : tag[0];
      break;
    }
  }
  return exit_code;
}

// "IS THIS OK? (YES/NO) " on row 23; false when the answer is N.
bool confirmed(DataEntry& de, const Editors& ed) {
  Console& con = de.con;
  show_rent_total(de);
  const std::string blanks(kBlankRunLength, ' ');
  con.locate(kConfirmRow, 15);
  con.print_line(blanks);
  con.locate(kConfirmRow, 30);
  con.print_line(blanks);
  con.locate(kConfirmRow, 30);
  con.print(kConfirm);
  std::string answer;
  int exit_code = widgets::kExitNext;
  ed.yes_no(answer, exit_code);
  con.locate(con.csrlin(), 1);
  devices::VIDCLEOL(con, console::kNormalAttr);
  return answer != "N";
}

}  // namespace

const Field& field(int number) { return kFields[number - 1]; }

bool store_text(std::span<char> stored, std::string_view text) {
  for (size_t c = 0; c < stored.size(); ++c) stored[c] = c < text.size() ? text[c] : ' ';
  const bool empty = std::all_of(stored.begin(), stored.end(), [](char c) { return c == ' '; });
  if (empty) std::copy_n("XXX", 3, stored.begin());
  return empty;
}

bool typed_unit_name(std::string_view name, UnitName& wanted) {
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  if (name.size() > wanted.size()) return false;
  std::string typed(name);
  for (char& c : typed) c = static_cast<char>(widgets::capital(static_cast<unsigned char>(c)));
  store_text(wanted, typed);
  return true;
}

Mode mode_of(const std::string& ENTRYCMD) {
  if (ENTRYCMD.empty()) return Mode::kChange;
  if (ENTRYCMD == "A" || ENTRYCMD == "a") return Mode::kAdd;
  return Mode::kSearch;
}

Editors widget_editors(DataEntry& de) {
  Editors ed;
  ed.text = [&de](std::string& text, int width, int& exit_code) {
    widgets::TEXTIN(de.con, text, width, 0, 1, exit_code, de.st.INPUTATTR);
  };
  ed.search_name = [&de](std::string& text, int width, int& exit_code) {
    Console& con = de.con;
    const int row = con.csrlin(), col = con.pos();
    const std::string hint = kUnitListHint;
    con.locate(kHintRow, kHintCol);
    devices::VIDPRINT(con, hint, console::kNormalAttr, -1);
    con.locate(row, col);
    widgets::TextPick list{pc::kScanF2, [&de](std::string& name) {
                             int record = 0;
                             if (!pick_unit(de, name, record)) return false;
                             de.st.picked = static_cast<int16_t>(record);
                             return true;
                           }};
    widgets::TEXTIN(con, text, width, 0, 1, exit_code, de.st.INPUTATTR, list);
    con.locate(kHintRow, kHintCol);
    devices::VIDPRINT(con, std::string(hint.size(), ' '), console::kNormalAttr, -1);
    con.locate(row, col);
  };
  ed.amount = [&de](double& value, int& exit_code) {
    int digits = kAmountDigits;
    widgets::NUMIN(de.con, de.locks, value, digits, kAmountDecimals, exit_code, de.st.INPUTATTR);
  };
  ed.yes_no = [&de](std::string& answer, int& exit_code) {
    widgets::YESNOB(de.con, de.locks, answer, exit_code, de.st.INPUTATTR);
  };
  return ed;
}

void run_sequence(DataEntry& de, const Editors& ed) {
  const Mode mode = mode_of(de.st.ENTRYCMD);
  RENTREC& rec = de.rec.current;
  std::bitset<kTextFields> left_empty;
  int number = 1;
  for (;;) {
    const Field& f = field(number);
    de.con.locate(f.row, f.col);
    int exit_code = edit_field(f, mode, rec, ed, left_empty);
    if (exit_code == widgets::kExitPrevious) {
      number = f.previous;
      continue;
    }
    if (exit_code == widgets::kExitEscape) {
      if (confirmed(de, ed)) return;
      number = 1;
      continue;
    }
    if (mode == Mode::kSearch && f.kind == Field::kText) return;
    if (number == kFieldCount) {
      show_rent_total(de);
      return;
    }
    ++number;
  }
}

}  // namespace entry
