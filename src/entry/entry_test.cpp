// The data entry screen and the field sequence on a bare machine, with
// scripted editors in place of the widgets.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "support/books.h"
#include "support/test_console.h"
#include "entry/form.h"
#include "widgets/widgets.h"

namespace entry {
namespace {

using records::RENTREC;

// The console comes from the base, and de holds references to it and to this rig's own locks, rec
// and st. A test can therefore change rig.st or rig.rec and the code under test sees it at once. A
// copied Rig would have a de that still refers to the first one, so each test builds its own.
struct Rig : console::testing::TestConsole {
  // The body runs after st has its defaults, so the adapter's attribute replaces the default 0x70:
  // a mono rig starts with 0x07.
  explicit Rig(bool mono = false) : TestConsole(mono) { st.INPUTATTR = input_attr(con); }

  widgets::LockIndicator locks;
  records::Buffers rec;
  EntryState st;
  // The default print says that the program goes on at the main menu; tests that care about
  // printing put their own function in print_viewed.
  DataEntry de{con, locks, rec, st, [] { return true; }};
};

// Every amount gets a value of its own, so one drawn or opened in the wrong place shows up.
// Multiples of 10.25 are exact in a double, which lets the tests compare with equality.
RENTREC sample_record() {
  RENTREC r = records::cleared_record();
  records::set_field(r.UNITNAME, "ELM STREET 4");
  // Forty characters fill TENANTNAME to its full width, the case with no trailing blanks.
  records::set_field(r.TENANTNAME, std::string(40, 'T'));
  records::set_field(r.UNITADDR, "4 ELM STREET");
  records::set_field(r.UNITCITY, "SPRINGFIELD");
  records::set_field(r.UNITSTATE, "OREGON");
  records::set_field(r.UNITZIP, "97477");
  // The loop starts at 1 because amount 0 is RENTINCOME, which rent_total works out below. January
  // is amount 18 and December 29, so the total is 10.25 * (18 + ... + 29) = 10.25 * 282 = 2890.50.
  for (int i = 1; i < records::kAmounts; ++i) r.amount[static_cast<size_t>(i)] = 10.25 * i;
  rent_total(r);
  // N differs from the cleared record's Y, so a tag that was reset instead of kept is noticed.
  r.PRINTTAG = 'N';
  return r;
}

// ---- The screen ----

TEST(EntryScreen, LabelsInBrightWhite) {
  struct Case {
    int row, col;
    const char* label;
  };
  const Case cases[] = {
      {1, 35, "DATA ENTRY SCREEN"}, {3, 1, "UNIT NAME"},        {4, 1, "TENENTS NAME"},
      {5, 1, "UNIT ADDRESS"},       {6, 1, "UNIT CITY"},        {7, 1, "UNIT STATE"},
      {8, 1, "UNIT ZIP"},           {9, 1, "RENT INCOME *CALC*"}, {10, 1, "OTHER INCOME"},
      {11, 1, "ADVERTISING"},       {12, 1, "CLEANING"},        {13, 1, "COMMISIONS"},
      {14, 1, "GARDENING"},         {15, 1, "INSURANCE"},       {16, 1, "MORTGAGE INTEREST"},
      {17, 1, "JANITOR/HEATING"},   {18, 1, "LEGAL ACCOUNTING"}, {19, 1, "REPAIRS"},
      {20, 1, "SUPPLIES"},          {21, 1, "TAXES/LICENSES"},  {22, 1, "TELEPHONE"},
      {6, 51, "TRAVEL/TRANS."},     {7, 51, "UTILITIES"},       {8, 51, "MISCELLANIOUS"},
      {9, 51, "MONTHLY RENT"},      {10, 51, "JAN RENT"},       {11, 51, "FEB RENT"},
      {12, 51, "MAR RENT"},         {13, 51, "APR RENT"},       {14, 51, "MAY RENT"},
      {15, 51, "JUN RENT"},         {16, 51, "JUL RENT"},       {17, 51, "AUG RENT"},
      {18, 51, "SEPT. RENT"},       {19, 51, "OCT. RENT"},      {20, 51, "NOV RENT"},
      {21, 51, "DEC RENT"},         {22, 51, "PRINT TAG"},
  };
  Rig rig;
  draw_screen(rig.de);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int n = static_cast<int>(std::string_view(c.label).size());
    EXPECT_EQ(rig.chars(c.row, c.col, n), c.label);
    for (int i = 0; i < n; ++i) EXPECT_EQ(rig.attr(c.row, c.col + i), kLabelAttr);
    // The cell left of a label must keep the normal attribute, so that the bright white does not
    // start too early. Labels in column 1 have no such cell.
    if (c.col > 1) {
      EXPECT_EQ(rig.attr(c.row, c.col - 1), console::kNormalAttr);
    }
  }
}

// The amounts follow from their index: TELEPHONE is amount 13, 13 * 10.25 = 133.25, and TRAVEL is
// 14, giving 143.50. Each is right-aligned in the 11 cells of kAmountPicture.
TEST(EntryScreen, ValuesOfARecordInTheirPlaces) {
  struct Case {
    const char* label;
    int row, col;
    std::string shown;
  };
  const Case cases[] = {
      {"unit name", 3, 20, "ELM STREET 4             "},
      {"tenant name fills columns 20 to 59", 4, 20, std::string(40, 'T')},
      {"unit zip", 8, 20, "97477          "},
      {"rent income is the months' total", 9, 20, "    2890.50"},
      {"other income", 10, 20, "      10.25"},
      {"telephone", 22, 20, "     133.25"},
      {"travel", 6, 65, "     143.50"},
      {"misc", 8, 65, "     164.00"},
      {"monthly rent", 9, 65, "     174.25"},
      {"January rent", 10, 65, "     184.50"},
      {"December rent", 21, 65, "     297.25"},
      {"print tag", 22, 65, "N"},
  };
  Rig rig;
  rig.rec.current = sample_record();
  draw_screen(rig.de);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int n = static_cast<int>(c.shown.size());
    EXPECT_EQ(rig.chars(c.row, c.col, n), c.shown);
    for (int i = 0; i < n; ++i) EXPECT_EQ(rig.attr(c.row, c.col + i), 0x70);
    // The first cell after a value is back to the normal attribute, which pins the width of the
    // coloured area as well as its start.
    EXPECT_EQ(rig.attr(c.row, c.col + n), console::kNormalAttr);
  }
  EXPECT_EQ(rig.chars(4, 60, 1), " ");
}

// A record of zero bytes is not the cleared record: its text fields hold NULs, not blanks, and
// these reach the screen as they are. Drawing sets RENTINCOME to a total of 0, so the record must
// still equal RENTREC{} afterwards.
TEST(EntryScreen, ZeroRecordAtStartShowsNulCellsAndZeros) {
  Rig rig;
  draw_screen(rig.de);
  EXPECT_EQ(rig.chars(3, 20, 25), std::string(25, '\0'));
  EXPECT_EQ(rig.chars(4, 20, 40), std::string(40, '\0'));
  EXPECT_EQ(rig.chars(9, 20, 11), "       0.00");
  EXPECT_EQ(rig.chars(21, 65, 11), "       0.00");
  EXPECT_EQ(rig.chars(22, 65, 1), std::string(1, '\0'));
  EXPECT_EQ(rig.attr(22, 65), 0x70);
  EXPECT_EQ(rig.rec.current, RENTREC{});
}

TEST(EntryScreen, RentIncomeIsSetBeforeItIsShown) {
  Rig rig;
  RENTREC& r = rig.rec.current;
  r = records::cleared_record();
  for (int m = 1; m <= 12; ++m) r.MONTHRENT(m) = 100.0;
  r.MONTHLYRENT() = 55.0;
  // A stale total: drawing must replace the 5.00 with 12 * 100 = 1200, both on the screen and in
  // the record, and leave the 55 of MONTHLYRENT out.
  r.RENTINCOME() = 5.0;
  draw_screen(rig.de);
  EXPECT_EQ(rig.chars(9, 20, 11), "    1200.00");
  EXPECT_EQ(r.RENTINCOME(), 1200.0);
}

// Only the values follow the adapter; the labels keep kLabelAttr on both.
TEST(EntryScreen, ValueAttributeFollowsTheAdapter) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "monochrome" : "colour");
    Rig rig(mono);
    rig.rec.current = sample_record();
    draw_screen(rig.de);
    int value = mono ? 0x07 : 0x70;
    EXPECT_EQ(rig.st.INPUTATTR, value);
    EXPECT_EQ(rig.attr(3, 20), value);
    EXPECT_EQ(rig.attr(10, 65), value);
    EXPECT_EQ(rig.attr(3, 1), kLabelAttr);
  }
}

TEST(EntryScreen, CursorEndsOnThePrintTag) {
  Rig rig;
  rig.con.locate(2, 2);
  draw_screen(rig.de);
  EXPECT_EQ(rig.con.csrlin(), 22);
  EXPECT_EQ(rig.con.pos(), 65);
}

TEST(EntryScreen, ScreenIsClearedFirst) {
  Rig rig;
  // Row 23 holds no label or value of the form, so only clearing the screen can remove this text.
  rig.con.locate(23, 1);
  rig.con.print("LEFT OVER");
  draw_screen(rig.de);
  EXPECT_EQ(rig.chars(23, 1, 9), std::string(9, ' '));
}

// MONTHLYRENT and OTHERINCOME are set to amounts that would show in the sum if they were taken in:
// 12 * 50 = 600, not 655 or 607.
TEST(RentTotal, SumsTheTwelveMonthsOnly) {
  RENTREC r = records::cleared_record();
  for (int m = 1; m <= 12; ++m) r.MONTHRENT(m) = 50.0;
  r.MONTHLYRENT() = 55.0;
  r.OTHERINCOME() = 7.0;
  rent_total(r);
  EXPECT_EQ(r.RENTINCOME(), 600.0);
}

// ---- The field sequence, with scripted editors ----

// What one editor call is to do: leave with an exit code, optionally after
// changing the value.
struct Step {
  enum Kind { kText, kAmount, kYesNo } kind;
  int exit_code = 0;
  // An absent text or value leaves what the editor was given, as when the user presses only Enter.
  // An empty string is different: it stands for a field the user emptied.
  std::optional<std::string> text;
  std::optional<double> value;
};
// The exit codes the scripts use are 0 for Enter, 1 for going back a field and 2 for Escape.
Step text_step(int exit_code, std::optional<std::string> t = {}) { return {Step::kText, exit_code, std::move(t), {}}; }
Step amount_step(int exit_code, std::optional<double> v = {}) { return {Step::kAmount, exit_code, {}, v}; }
// An answer must carry a text, even an empty one, because the fake yes/no editor reads it without
// checking that it is there.
Step answer_step(std::string a) { return {Step::kYesNo, 0, std::move(a), {}}; }

// What the sequence gave an editor.
struct Call {
  // A call is recorded before its step is applied, so text and value are what the sequence
  // offered, not what the script put in. The cursor position tells which field was opened.
  Step::Kind kind;
  int row, col;
  std::string text;
  double value = 0;
  int width = 0;
  std::string row23;  // row 23 while a yes/no answer is asked
};

// Thrown out of a fake editor to leave run_sequence. A recorded failure alone does not stop the
// test, and the sequence would go on asking an empty script.
struct ScriptEnded {};

// One script serves all the editors, so it also fixes the order in which they are called. Each
// call takes one step from the front and adds one entry to calls, and the two can be matched by
// position.
struct FakeEditors {
  Rig& rig;
  std::deque<Step> script;
  std::vector<Call> calls;

  Step next(Step::Kind kind) {
    if (script.empty()) {
      ADD_FAILURE() << "the sequence asked for more fields than the script has";
      throw ScriptEnded{};
    }
    Step s = script.front();
    script.pop_front();
    // A step of the wrong kind is reported but still used. The call has already been added to
    // calls, so the number in the message counts from 1.
    EXPECT_EQ(s.kind, kind) << "call " << calls.size();
    return s;
  }

  // The functions keep a pointer to this object, so it must outlive the Editors. search_name is
  // left empty, which makes the sequence use the text editor for the unit name of a search.
  Editors editors() {
    Editors ed;
    ed.text = [this](std::string& text, int width, int& exit_code) {
      calls.push_back({Step::kText, rig.con.csrlin(), rig.con.pos(), text, 0, width, {}});
      Step s = next(Step::kText);
      if (s.text) text = *s.text;
      exit_code = s.exit_code;
    };
    ed.amount = [this](double& value, int& exit_code) {
      calls.push_back({Step::kAmount, rig.con.csrlin(), rig.con.pos(), {}, value, 0, {}});
      Step s = next(Step::kAmount);
      if (s.value) value = *s.value;
      exit_code = s.exit_code;
    };
    ed.yes_no = [this](std::string& answer, int& exit_code) {
      // Row 23 is copied while the question stands there, because it is blanked again before the
      // sequence returns.
      calls.push_back({Step::kYesNo, rig.con.csrlin(), rig.con.pos(), answer, 0, 0, rig.chars(23, 1, 80)});
      Step s = next(Step::kYesNo);
      answer = *s.text;
      exit_code = s.exit_code;
    };
    return ed;
  }

  void run() {
    run_sequence(rig.de, editors());
    // Steps left over mean that the sequence ended too soon; too many calls are caught in next.
    EXPECT_TRUE(script.empty()) << script.size() << " steps left";
  }
};

// Enter through fields first..last (numbered from 1).
void enter_through(std::deque<Step>& s, int first, int last) {
  // With last below first nothing is added, which the test of backward exits relies on for field
  // 1. The print tag is not an amount, so it gets a text step.
  for (int k = first; k <= last; ++k)
    s.push_back(field(k).kind == Field::kAmount ? amount_step(0) : text_step(0));
}

TEST(FieldSequence, TheFieldsInOrder) {
  struct Case {
    int number, row, col;
    Step::Kind kind;
    int width;
  };
  // The table checks both ends of each run of fields. Field 7 is OTHERINCOME on row 10: RENTINCOME
  // on row 9 is calculated and has no field. Field 19 ends the left column, and field 20 starts
  // the right one.
  const Case cases[] = {
      {1, 3, 20, Step::kText, 25},   {2, 4, 20, Step::kText, 40},   {3, 5, 20, Step::kText, 40},
      {4, 6, 20, Step::kText, 20},   {5, 7, 20, Step::kText, 20},   {6, 8, 20, Step::kText, 15},
      {7, 10, 20, Step::kAmount, 0}, {19, 22, 20, Step::kAmount, 0}, {20, 6, 65, Step::kAmount, 0},
      {22, 8, 65, Step::kAmount, 0}, {23, 9, 65, Step::kAmount, 0}, {24, 10, 65, Step::kAmount, 0},
      {35, 21, 65, Step::kAmount, 0}, {36, 22, 65, Step::kText, 1},
  };
  Rig rig;
  rig.st.ENTRYCMD = "A";
  rig.rec.current = records::cleared_record();
  FakeEditors fake{rig};
  enter_through(fake.script, 1, kFieldCount);
  fake.run();
  // The checks below index into calls, so a wrong count has to end the test here.
  ASSERT_EQ(fake.calls.size(), 36u);
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.number));
    const Call& call = fake.calls[static_cast<size_t>(c.number - 1)];
    EXPECT_EQ(call.row, c.row);
    EXPECT_EQ(call.col, c.col);
    EXPECT_EQ(call.kind, c.kind);
    EXPECT_EQ(call.width, c.width);
  }
}

// An add opens each field with what the current record holds: on the
// first visit the cleared record (empty texts, zeros, "Y"); the same record
// holding typed values opens them, trailing blanks dropped.
TEST(FieldSequence, AddOpensEachFieldWithWhatTheRecordHolds) {
  struct Case {
    const char* label;
    RENTREC start;
  };
  const Case cases[] = {{"the cleared record", records::cleared_record()}, {"typed values", sample_record()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.st.ENTRYCMD = "a";
    rig.rec.current = c.start;
    // text_field takes a record that can be changed, and the case is const, so the expected values
    // are read from a copy.
    RENTREC start = c.start;
    FakeEditors fake{rig};
    enter_through(fake.script, 1, kFieldCount);
    fake.run();
    ASSERT_EQ(fake.calls.size(), 36u);
    for (int k = 1; k <= 6; ++k) {
      std::span<char> f = text_field(start, k - 1);
      std::string want(f.data(), f.size());
      // In a field of blanks nothing is found, and npos + 1 wraps to 0, so the whole string is
      // erased. For "ELM STREET 4" the last character is at 11 and the erase starts at 12.
      want.erase(want.find_last_not_of(' ') + 1);
      EXPECT_EQ(fake.calls[static_cast<size_t>(k - 1)].text, want) << "field " << k;
    }
    for (int k = 7; k <= 35; ++k)
      EXPECT_EQ(fake.calls[static_cast<size_t>(k - 1)].value, start.amount[static_cast<size_t>(field(k).index)])
          << "field " << k;
    EXPECT_EQ(fake.calls[35].text, std::string(1, start.PRINTTAG));
  }

  // Enter through the cleared record's fields stores XXX in each text field.
  Rig rig;
  rig.st.ENTRYCMD = "A";
  rig.rec.current = records::cleared_record();
  FakeEditors fake{rig};
  enter_through(fake.script, 1, kFieldCount);
  fake.run();
  // The rest must stay as cleared: blanks after the XXX, zero amounts and the Y of the print tag.
  RENTREC want = records::cleared_record();
  for (int i = 0; i < kTextFields; ++i) {
    std::span<char> f = text_field(want, i);
    std::copy_n("XXX", 3, f.begin());
  }
  EXPECT_EQ(rig.rec.current, want);
}

TEST(FieldSequence, TypedValuesAreStoredPaddedAndTotalled) {
  Rig rig;
  rig.st.ENTRYCMD = "A";
  rig.rec.current = records::cleared_record();
  FakeEditors fake{rig};
  // The steps add up to the 36 fields: 3 + 3 texts, 1 + 15 amounts, MONTHLYRENT, 12 months and the
  // print tag.
  auto& s = fake.script;
  s.push_back(text_step(0, "OAK 1"));
  s.push_back(text_step(0, "  "));  // only blanks: stored as XXX
  s.push_back(text_step(0, std::string(40, 'A')));
  enter_through(s, 4, 6);
  s.push_back(amount_step(0, 12.5));
  enter_through(s, 8, 22);
  s.push_back(amount_step(0, 55.0));  // MONTHLYRENT takes no part in the total
  for (int m = 1; m <= 12; ++m) s.push_back(amount_step(0, 50.0));
  s.push_back(text_step(0, ""));  // an emptied print tag is a blank
  fake.run();
  RENTREC& r = rig.rec.current;
  EXPECT_EQ(records::field_text(r.UNITNAME), "OAK 1" + std::string(20, ' '));
  EXPECT_EQ(records::field_text(r.TENANTNAME), "XXX" + std::string(37, ' '));
  EXPECT_EQ(records::field_text(r.UNITADDR), std::string(40, 'A'));
  EXPECT_EQ(r.OTHERINCOME(), 12.5);
  EXPECT_EQ(r.MONTHLYRENT(), 55.0);
  EXPECT_EQ(r.RENTINCOME(), 600.0);
  EXPECT_EQ(r.PRINTTAG, ' ');
}

TEST(FieldSequence, PreviousFieldOfEachField) {
  // Field 1 and field 7 go back to themselves; every other field to the one before.
  for (int k = 1; k <= kFieldCount; ++k) {
    SCOPED_TRACE("field " + std::to_string(k));
    int want = (k == 1 || k == 7) ? k : k - 1;
    EXPECT_EQ(field(k).previous, want);

    Rig rig;
    rig.st.ENTRYCMD = "A";
    rig.rec.current = records::cleared_record();
    FakeEditors fake{rig};
    // The script makes k + 2 calls: k - 1 fields entered, field k left backward, the reopened
    // field, and the question. For k = 10 that is 12 calls, and the reopened field 9 is calls[10],
    // counted from 0.
    enter_through(fake.script, 1, k - 1);
    fake.script.push_back(field(k).kind == Field::kAmount ? amount_step(1) : text_step(1));
    // The field that opens next is left with Escape, and Y ends the sequence.
    fake.script.push_back(field(want).kind == Field::kAmount ? amount_step(2) : text_step(2));
    fake.script.push_back(answer_step("Y"));
    fake.run();
    ASSERT_EQ(fake.calls.size(), static_cast<size_t>(k + 2));
    const Call& reopened = fake.calls[static_cast<size_t>(k)];
    EXPECT_EQ(reopened.row, field(want).row);
    EXPECT_EQ(reopened.col, field(want).col);
  }
}

TEST(FieldSequence, ChangeOpensEveryFieldWithItsStoredValue) {
  Rig rig;
  // An empty ENTRYCMD selects the change mode. Text fields then open at full width with their
  // trailing blanks, where an add drops them.
  rig.st.ENTRYCMD.clear();
  rig.rec.current = sample_record();
  const RENTREC stored = rig.rec.current;
  FakeEditors fake{rig};
  enter_through(fake.script, 1, kFieldCount);
  fake.run();
  ASSERT_EQ(fake.calls.size(), 36u);
  RENTREC copy = stored;
  for (int k = 1; k <= 6; ++k) {
    std::span<char> f = text_field(copy, k - 1);
    EXPECT_EQ(fake.calls[static_cast<size_t>(k - 1)].text, std::string(f.data(), f.size())) << "field " << k;
  }
  for (int k = 7; k <= 35; ++k)
    EXPECT_EQ(fake.calls[static_cast<size_t>(k - 1)].value, stored.amount[static_cast<size_t>(field(k).index)])
        << "field " << k;
  EXPECT_EQ(fake.calls[35].text, "N");
  // Pressing Enter through every field must store back what was there, including the rent total.
  EXPECT_EQ(rig.rec.current, stored);
}

// Every case runs under each of the six command letters with a fresh rig. The call counts include
// the yes/no question, so Escape, N and a second name make three. None of the cases goes on to
// field 2, whichever way the unit name is left.
TEST(FieldSequence, SearchTakesOnlyTheUnitName) {
  struct Case {
    const char* label;
    std::vector<Step> steps;
    size_t calls;
    std::string name;  // the unit name stored
  };
  const Case cases[] = {
      {"Enter ends after the unit name", {text_step(0, "ELM")}, 1, "ELM"},
      {"Up reopens the unit name", {text_step(1, "ELM"), text_step(0)}, 2, "ELM"},
      {"Escape and Y end", {text_step(2, "ELM"), answer_step("Y")}, 2, "ELM"},
      {"Escape and no answer end", {text_step(2, "ELM"), answer_step("")}, 2, "ELM"},
      {"Escape and N start again", {text_step(2, "X"), answer_step("N"), text_step(0, "ELM")}, 3, "ELM"},
      {"an empty name", {text_step(0, "")}, 1, "XXX"},
  };
  for (const char* cmd : {"C", "c", "D", "d", "V", "v"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cmd) + ": " + c.label);
      Rig rig;
      rig.st.ENTRYCMD = cmd;
      rig.rec.current = records::cleared_record();
      FakeEditors fake{rig};
      fake.script.assign(c.steps.begin(), c.steps.end());
      fake.run();
      ASSERT_EQ(fake.calls.size(), c.calls);
      EXPECT_EQ(fake.calls[0].text, std::string(25, ' ')) << "the cleared name at its full width";
      EXPECT_EQ(records::field_text(rig.rec.current.UNITNAME), c.name + std::string(25 - c.name.size(), ' '));
      // The sequence leaves the command alone; it is the confirmed search that empties it later
      // for a change or a view.
      EXPECT_EQ(rig.st.ENTRYCMD, cmd);
    }
  }
}

TEST(FieldSequence, EscapeInMarchAsksAndNStartsAgainAsTyped) {
  Rig rig;
  rig.st.ENTRYCMD = "A";
  rig.rec.current = records::cleared_record();
  FakeEditors fake{rig};
  auto& s = fake.script;
  s.push_back(text_step(0, "PINE 9"));
  enter_through(s, 2, 23);
  s.push_back(amount_step(0, 100.0));  // January
  s.push_back(amount_step(0, 200.0));  // February
  // Escape still stores the value: March counts in the total, 100 + 200 + 300 = 600.
  s.push_back(amount_step(2, 300.0));  // March, left with Escape
  s.push_back(answer_step("N"));
  s.push_back(text_step(1));  // the unit name opens as typed; Up stays there
  s.push_back(text_step(2, ""));  // emptied: XXX
  s.push_back(answer_step("Y"));
  fake.run();
  // Fields 1 to 26 take calls 0 to 25, so the question is calls[26]. The unit name opens again as
  // 27 and 28, and the second question is 29.
  ASSERT_EQ(fake.calls.size(), 30u);

  const Call& ask = fake.calls[26];
  EXPECT_EQ(ask.kind, Step::kYesNo);
  EXPECT_EQ(ask.text, "");
  EXPECT_EQ(ask.row, 23);
  EXPECT_EQ(ask.col, 51);
  // The question starts in column 30 and is 21 cells long with its trailing blank, which puts the
  // answer in column 51; 29 + 21 + 30 makes the full 80.
  EXPECT_EQ(ask.row23, std::string(29, ' ') + "IS THIS OK? (YES/NO) " + std::string(30, ' '));
  EXPECT_EQ(fake.calls[27].text, "PINE 9") << "an add reopens a text field as typed";
  EXPECT_EQ(fake.calls[28].text, "PINE 9");
  EXPECT_EQ(fake.calls[27].row, 3);

  RENTREC& r = rig.rec.current;
  EXPECT_EQ(r.MONTHRENT(3), 300.0);
  EXPECT_EQ(r.RENTINCOME(), 600.0);
  EXPECT_EQ(records::field_text(r.UNITNAME), "XXX" + std::string(22, ' '));
  EXPECT_EQ(rig.chars(23, 1, 80), std::string(80, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(rig.attr(23, c), console::kNormalAttr);
}

// Only the answer N starts the sequence again. The exit code of the answer plays no part: Escape
// or an arrow with nothing typed ends it just as Y does.
TEST(FieldSequence, ConfirmationAnswers) {
  struct Case {
    const char* label;
    std::string answer;
    int exit_code;
    bool again;
  };
  const Case cases[] = {
      {"Y ends", "Y", 0, false},
      {"nothing typed ends", "", 0, false},
      {"Escape ends", "", 2, false},
      {"an arrow ends", "", 1, false},
      {"N starts again", "N", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.st.ENTRYCMD = "A";
    rig.rec.current = records::cleared_record();
    FakeEditors fake{rig};
    fake.script.push_back(text_step(2, "ASH"));
    Step a = answer_step(c.answer);
    a.exit_code = c.exit_code;
    fake.script.push_back(a);
    if (c.again) {
      fake.script.push_back(text_step(2, "BIRCH"));
      fake.script.push_back(answer_step("Y"));
    }
    fake.run();
    // Five characters are enough to tell the names apart; ASH is padded with two blanks to that
    // length.
    EXPECT_EQ(records::field_text(rig.rec.current.UNITNAME).substr(0, 5), c.again ? "BIRCH" : "ASH  ");
  }
}

// The confirmation belongs to Escape. Enter on field 36 finishes the sequence directly.
TEST(FieldSequence, LastFieldEndsWithoutAsking) {
  Rig rig;
  rig.st.ENTRYCMD = "A";
  rig.rec.current = records::cleared_record();
  FakeEditors fake{rig};
  enter_through(fake.script, 1, 35);
  fake.script.push_back(text_step(0, "Y"));
  fake.run();
  for (const Call& c : fake.calls) EXPECT_NE(c.kind, Step::kYesNo);
}

TEST(FieldSequence, ModeOfTheCommand) {
  EXPECT_EQ(mode_of("A"), Mode::kAdd);
  EXPECT_EQ(mode_of("a"), Mode::kAdd);
  for (const char* c : {"C", "c", "D", "d", "V", "v"}) EXPECT_EQ(mode_of(c), Mode::kSearch) << c;
  EXPECT_EQ(mode_of(""), Mode::kChange);
}

// ---- The commands, on the real editors ----

void put_units(Rig& rig, const std::vector<std::string>& names) {
  std::vector<RENTREC> recs;
  for (const std::string& n : names) recs.push_back(testing_support::named_unit(n));
  testing_support::put_database(rig.fs, recs);
}

// Runs data entry; false when it was still polling when the script ran out.
bool returned(Rig& rig) {
  try {
    enter_data_entry(rig.de);
    return true;
  } catch (const pc::ScriptEnd&) {
    return false;
  }
}

TEST(Commands, PrintedViewOfTheFoundRecord) {
  struct Case {
    const char* label;
    bool at_menu;  // what the print says
  };
  const Case cases[] = {{"the print ends at the main menu", true}, {"the print ends at the prompt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    put_units(rig, {"ASH", "OAK", "ELM"});
    int prints = 0;
    rig.de.print_viewed = [&] {
      ++prints;
      EXPECT_EQ(rig.st.FOUNDREC, 3);
      EXPECT_EQ(rig.st.ENTRYCMD, "");
      EXPECT_EQ(records::field_text(rig.rec.current.UNITNAME), "ELM" + std::string(22, ' '));
      return c.at_menu;
    };
    // V, the name and Enter start the search. The first Y accepts the only match, and the second
    // leads to the print.
    rig.keys.type("V").type("ELM").enter().type("Y").type("Y");
    // The result of print_viewed decides where control goes: true makes enter_data_entry return,
    // false takes it back to the prompt, where the keys run out.
    EXPECT_EQ(returned(rig), c.at_menu);
    EXPECT_EQ(prints, 1);
    if (!c.at_menu) {
      EXPECT_EQ(rig.chars(23, 20, 5), "ADD, ");
    }
  }
}

// A view answered N leaves the found record's FOUNDFLAG behind; the next
// pass of the prompt takes it back to 0.
TEST(Commands, PromptResetsTheFoundFlag) {
  Rig rig;
  put_units(rig, {"ASH", "OAK"});
  // The -1 is neither flag value, so a print that never ran cannot pass for one that saw FOUNDFLAG
  // at 0 or 1.
  int16_t flag_at_print = -1;
  rig.de.print_viewed = [&] {
    flag_at_print = rig.st.FOUNDFLAG;
    return false;
  };
  rig.keys.type("V").type("OAK").enter().type("Y").type("Y");
  EXPECT_FALSE(returned(rig));
  EXPECT_EQ(flag_at_print, 1);
  // Only the flag is reset; FOUNDREC keeps the number of the record last found.
  EXPECT_EQ(rig.st.FOUNDREC, 2);
  EXPECT_EQ(rig.st.FOUNDFLAG, 0);
  EXPECT_EQ(rig.chars(23, 20, 5), "ADD, ");
}

TEST(Commands, ExitKeysReturn) {
  for (const char* key : {"E", "e"}) {
    SCOPED_TRACE(key);
    Rig rig;
    // The q is no command and must be passed over. The A after the exit key must stay unread,
    // which shows that data entry stopped at once.
    rig.keys.type("q").type(key).type("A");
    EXPECT_TRUE(returned(rig));
    EXPECT_FALSE(rig.keys.done()) << "nothing read after the exit key";
  }
}

TEST(Commands, EntryClosesOpenFilesAndSetsTheAttribute) {
  Rig rig(true);
  // The rig has already set 0x07 for the monochrome adapter, so a wrong value is put in to show
  // that enter_data_entry sets it again itself.
  rig.st.INPUTATTR = 0x70;
  rig.fs.put("OTHER.TXT", "x");
  rig.con.open_text_read("OTHER.TXT");
  rig.keys.type("E");
  EXPECT_TRUE(returned(rig));
  EXPECT_EQ(rig.con.open_files(), 0u);
  EXPECT_EQ(rig.st.INPUTATTR, 0x07);
}

}  // namespace
}  // namespace entry
