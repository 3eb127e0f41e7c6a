// Data entry driven through the whole program: key scripts for the add,
// change, delete and view commands, then the screen and the bytes of
// RENT.XD and PXMAXREC.XD.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>
#include <vector>

#include "support/harness.h"
#include "records/records.h"

namespace {

using pc::testing::padded;
using records::RENTREC;
using testing_support::bytes_of;
using testing_support::count_line;
using testing_support::Harness;

constexpr const char* kPrompt = "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)        ";

RENTREC unit(const std::string& name, const std::string& tenant = "") {
  RENTREC r = testing_support::named_unit(name);
  records::set_field(r.TENANTNAME, tenant);
  return r;
}

// A unit with every field filled in; amounts in quarters so that sums are exact.
RENTREC full_unit(const std::string& name, double base) {
  RENTREC r = unit(name, "TENANT OF " + name);
  records::set_field(r.UNITADDR, "1 MAIN STREET");
  records::set_field(r.UNITCITY, "SALEM");
  records::set_field(r.UNITSTATE, "OREGON");
  records::set_field(r.UNITZIP, "97301");
  for (int i = records::kOtherIncome; i < records::kAmounts; ++i) r.amount[static_cast<size_t>(i)] = base + 0.25 * i;
  double total = r.MONTHRENT(1);
  for (int m = 2; m <= 12; ++m) total += r.MONTHRENT(m);
  r.RENTINCOME() = total;
  r.PRINTTAG = 'N';
  return r;
}

std::vector<RENTREC> five_units() {
  return {full_unit("ASH 1", 100), full_unit("OAK 2", 200), full_unit("ELM 3", 300), full_unit("PINE 4", 400),
          full_unit("BIRCH 5", 500)};
}

// Enter pressed n times.
pc::Headless& enters(pc::Headless& k, int n) {
  for (int i = 0; i < n; ++i) k.enter();
  return k;
}

// Text field i (0 UNITNAME .. 5 UNITZIP) of a record.
std::string_view text_field_of(const RENTREC& r, int i) {
  switch (i) {
    case 0: return {r.UNITNAME.data(), r.UNITNAME.size()};
    case 1: return {r.TENANTNAME.data(), r.TENANTNAME.size()};
    case 2: return {r.UNITADDR.data(), r.UNITADDR.size()};
    case 3: return {r.UNITCITY.data(), r.UNITCITY.size()};
    case 4: return {r.UNITSTATE.data(), r.UNITSTATE.size()};
    default: return {r.UNITZIP.data(), r.UNITZIP.size()};
  }
}

// The amount (records::Amount) that field 7 to 35 of the sequence edits:
// OTHERINCOME to MONTHLYRENT, then the twelve months.
int amount_of_field(int field) { return field - 7 + records::kOtherIncome; }

bool at_prompt(Harness& h) { return h.text(23, 20, 53) == kPrompt; }
bool at_main_menu(Harness& h) { return h.text(20, 15, 26) == "Please Enter Your Choice: "; }

// ---- Entering data entry ----

TEST(DataEntry, FirstEntryShowsTheZeroRecordAndThePrompt) {
  Harness h;
  h.past_title().choose(1);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(1, 35, 17), "DATA ENTRY SCREEN");
  EXPECT_EQ(pc::screen_chars(h.machine, 3, 20, 25), std::string(25, '\0'));
  EXPECT_EQ(h.text(9, 20, 11), "       0.00");
  EXPECT_EQ(pc::screen_chars(h.machine, 22, 65, 1), std::string(1, '\0'));
  EXPECT_EQ(h.attr(3, 20), 0x70);
  EXPECT_EQ(h.attr(3, 1), 15);
  EXPECT_TRUE(at_prompt(h));
  EXPECT_EQ(h.attr(23, 20), 7);
  EXPECT_EQ(h.program.rec.current, RENTREC{});
}

TEST(DataEntry, MonochromeValuesInNormalAttribute) {
  Harness h(true);
  h.past_title().choose(1);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.program.entry.INPUTATTR, 0x07);
  EXPECT_EQ(h.attr(3, 20), 0x07);
  EXPECT_EQ(h.attr(3, 1), 15);
}

TEST(DataEntry, ExitAndReturnShowTheSameRecord) {
  for (const char* e : {"E", "e"}) {
    SCOPED_TRACE(e);
    Harness h;
    h.put_database(five_units());
    // View ELM 3, no print; back to the main menu; data entry again.
    h.past_title().choose(1).keys.type("v").type("elm 3").enter().type("y").type("n").type(e);
    h.choose(1);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_TRUE(at_prompt(h));
    EXPECT_EQ(h.text(3, 20, 25), padded("ELM 3", 25));
    EXPECT_EQ(h.text(4, 20, 40), padded("TENANT OF ELM 3", 40));
    EXPECT_EQ(h.program.rec.current, five_units()[2]);
  }
}

TEST(DataEntry, OtherKeysAtThePromptDoNothing) {
  Harness h;
  h.put_database(five_units());
  h.past_title().choose(1).keys.type("x").type("1").enter().ext(pc::kScanUp).esc();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_TRUE(at_prompt(h));
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
}

// ---- Add ----

TEST(DataEntryAdd, TypedValues) {
  Harness h;
  h.put_database({full_unit("ASH 1", 100)});
  auto& k = h.past_title().choose(1).keys;
  k.type("a");
  k.type("elm street 4").enter().type("jo smith").enter();  // capitals as typed
  enters(k, 4);                                             // address, city, state, zip
  k.type("12.5").enter();                                   // other income
  k.type("1234.56");                                        // advertising: the second decimal ends the field
  k.type("-7").enter();                                     // cleaning
  enters(k, 14);                                            // commissions .. monthly rent
  k.type("50").enter().type("60").enter();                  // January, February
  enters(k, 10);                                            // March .. December
  k.type("n");                                              // the print tag, in the last cell
  EXPECT_EQ(h.run(), std::nullopt);

  RENTREC want = records::cleared_record();
  records::set_field(want.UNITNAME, "ELM STREET 4");
  records::set_field(want.TENANTNAME, "JO SMITH");
  records::set_field(want.UNITADDR, "XXX");
  records::set_field(want.UNITCITY, "XXX");
  records::set_field(want.UNITSTATE, "XXX");
  records::set_field(want.UNITZIP, "XXX");
  want.OTHERINCOME() = 12.5;
  want.amount[records::kAdvertising] = 1234.56;
  want.amount[records::kCleaning] = -7;
  want.MONTHRENT(1) = 50;
  want.MONTHRENT(2) = 60;
  want.RENTINCOME() = 110;
  want.PRINTTAG = 'N';
  EXPECT_EQ(h.file(records::kRentFile), bytes_of({full_unit("ASH 1", 100), want}));
  EXPECT_EQ(h.file(records::kCountFile), count_line(2));

  // The screen still shows the record as typed, with the rent income it was stored with.
  EXPECT_TRUE(at_prompt(h));
  EXPECT_EQ(h.text(3, 20, 25), padded("ELM STREET 4", 25));
  EXPECT_EQ(h.text(11, 20, 11), "    1234.56");
  EXPECT_EQ(h.text(9, 20, 11), "     110.00");
  EXPECT_EQ(h.text(22, 65, 1), "N");
}

TEST(DataEntryAdd, EnterThroughEveryField) {
  Harness h;
  h.put_database({});
  enters(h.past_title().choose(1).keys.type("A"), 36);
  EXPECT_EQ(h.run(), std::nullopt);
  RENTREC want = records::cleared_record();
  records::set_field(want.UNITNAME, "XXX");
  records::set_field(want.TENANTNAME, "XXX");
  records::set_field(want.UNITADDR, "XXX");
  records::set_field(want.UNITCITY, "XXX");
  records::set_field(want.UNITSTATE, "XXX");
  records::set_field(want.UNITZIP, "XXX");
  std::string rent = h.file(records::kRentFile);
  EXPECT_EQ(rent, bytes_of({want}));
  EXPECT_EQ(rent.size(), 401u);
  EXPECT_EQ(rent[400], 'Y');
  EXPECT_EQ(h.file(records::kCountFile), count_line(1));
  EXPECT_TRUE(at_prompt(h));
}

TEST(DataEntryAdd, TwelveMonthsOfFiftyMakeSixHundred) {
  Harness h;
  h.put_database({});
  auto& k = h.past_title().choose(1).keys;
  k.type("A").type("ASH 7").enter();
  enters(k, 21);                     // fields 2 to 22
  k.type("55").enter();              // monthly rent, not part of the total
  for (int m = 1; m <= 12; ++m) k.type("50").enter();
  k.enter();                         // print tag
  k.type("V").type("ASH 7").enter(); // the record drawn again from the file
  EXPECT_EQ(h.run(), std::nullopt);
  RENTREC r = h.record_in(1);
  EXPECT_EQ(r.RENTINCOME(), 600.0);
  EXPECT_EQ(r.MONTHLYRENT(), 55.0);
  EXPECT_EQ(h.text(9, 20, 11), "     600.00");
  EXPECT_EQ(h.text(3, 65, 10), "RECORD  1 ");
}

// The rent total shows in its cell as soon as the sequence computes it: at
// the end of the fields, and before the confirmation. Each run is set
// against the same script stopped in the print tag, the field before: of
// the screen's cells only the total's changed, and the rows of the command's
// own words (the question; or the prompt back and the undo note).
TEST(DataEntry, TheRentTotalShowsAtOnceWhenTheSequenceComputesIt) {
  struct Case {
    const char* label;
    bool add;
    bool confirm;       // Escape in the print tag: the confirmation; else Enter, the end
    const char* before;  // row 9 in the print tag
    const char* total;   // row 9 afterwards
  };
  const Case cases[] = {
      {"add, Enter to the end", true, false, "       0.00", "    1200.00"},
      {"add, Escape to the confirmation", true, true, "       0.00", "    1200.00"},
      // 204.50 less in January than OAK 2's 2470.50.
      {"change, Enter to the end", false, false, "    2470.50", "    2366.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every month 100.00 in an add; OAK 2's own months in a change, but for January.
    auto script = [&](Harness& h, bool last_key) {
      h.put_database(five_units());
      auto& k = h.past_title().choose(1).keys;
      if (c.add) {
        k.type("A").type("ASH 7").enter();
        enters(k, 21);             // fields 2 to 22
        k.type("55").enter();      // monthly rent, not part of the total
        for (int m = 1; m <= 12; ++m) k.type("100").enter();
      } else {
        k.type("C").type("OAK 2").enter().type("Y");
        enters(k, 23);             // fields 1 to 23, as stored
        k.ext(pc::kScanAltC).type("100").enter();
        enters(k, 11);             // February to December
      }
      if (!last_key) return;
      if (c.confirm) k.esc();
      else k.enter();
    };
    Harness before, h;
    script(before, false);
    script(h, true);
    EXPECT_EQ(before.run(), std::nullopt);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(before.text(9, 20, 11), c.before);
    EXPECT_EQ(h.text(9, 20, 11), c.total);
    EXPECT_EQ(h.attr(9, 20), h.program.entry.INPUTATTR);
    if (c.confirm) {
      EXPECT_EQ(h.text(23, 30, 21), "IS THIS OK? (YES/NO) ");
      EXPECT_EQ(h.program.con.csrlin(), 23);
      EXPECT_EQ(h.program.con.pos(), 51);
    } else {
      EXPECT_TRUE(at_prompt(h));
      EXPECT_EQ(h.record_in(c.add ? 6 : 2).RENTINCOME(), std::stod(c.total));
    }
    for (int r = 1; r <= 25; ++r) {
      // The question; or the prompt back after the update, and its undo note.
      if (r == 23 || (r == 24 && !c.confirm)) continue;
      for (int col = 1; col <= 80; ++col) {
        if (r == 9 && col >= 20 && col <= 30) continue;
        EXPECT_EQ(pc::screen_chars(h.machine, r, col, 1), pc::screen_chars(before.machine, r, col, 1))
            << "row " << r << ", column " << col;
        EXPECT_EQ(h.attr(r, col), before.attr(r, col)) << "row " << r << ", column " << col;
      }
    }
  }
}

TEST(DataEntryAdd, EscapeAndNoStartAgainThenTheRecordIsWritten) {
  Harness h;
  h.put_database({});
  auto& k = h.past_title().choose(1).keys;
  k.type("A").type("FIRST").esc();   // "IS THIS OK? (YES/NO) "
  k.type("n");                        // starts again at the unit name, as typed
  k.type("SECOND").esc().type("y");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(records::field_text(h.record_in(1).UNITNAME), padded("SECOND", 25));
  EXPECT_EQ(h.file(records::kCountFile), count_line(1));
  EXPECT_EQ(h.text(23, 1, 19), std::string(19, ' '));
  EXPECT_TRUE(at_prompt(h));
}

TEST(DataEntryAdd, ConfirmationOnRowTwentyThree) {
  Harness h;
  h.put_database({});
  h.past_title().choose(1).keys.type("A").type("FIRST").esc();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(23, 30, 21), "IS THIS OK? (YES/NO) ");
  EXPECT_EQ(h.attr(23, 51), 0x70);
  EXPECT_EQ(h.program.con.pos(), 51);
  EXPECT_EQ(h.file(records::kCountFile), count_line(0));
}

// A full database says so as soon as A is typed: no field is opened, nothing
// is written, and a key brings the prompt back.
TEST(DataEntryAdd, FullDatabaseSaysSoBeforeAnyField) {
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "then a key" : "waiting for a key");
    Harness h;
    h.fs.put(records::kRentFile, bytes_of({full_unit("ASH 1", 100)}));
    h.fs.put(records::kCountFile, count_line(32767));
    h.past_title().choose(1).keys.type("A");
    if (key) h.keys.type("x");
    EXPECT_EQ(h.run(), std::nullopt);
    if (key) {
      EXPECT_TRUE(at_prompt(h));
    } else {
      EXPECT_EQ(h.text(23, 20, 48), "DATABASE FULL - RECORD NOT ADDED. HIT ANY KEY...");
      EXPECT_FALSE(h.machine.cursor_visible()) << "no field is being edited";
    }
    EXPECT_EQ(h.file(records::kRentFile), bytes_of({full_unit("ASH 1", 100)}));
    EXPECT_EQ(h.file(records::kCountFile), count_line(32767));
    EXPECT_EQ(h.fs.open_count(), 0u);
  }
}

// In an add, leaving a field empty stores XXX; going back to it opens it
// empty again, not with the XXX, and leaving it empty again stores XXX.
TEST(DataEntryAdd, AFieldLeftEmptyOpensEmptyAgainAndStaysXXX) {
  Harness shown;
  shown.put_database({});
  shown.past_title().choose(1).keys.type("A").enter().ext(pc::kScanUp);  // the tenant name, Up
  EXPECT_EQ(shown.run(), std::nullopt);
  EXPECT_EQ(shown.text(3, 20, 25), std::string(25, ' '));
  EXPECT_EQ(shown.program.con.csrlin(), 3);
  EXPECT_EQ(shown.program.con.pos(), 20);

  Harness h;
  h.put_database({});
  enters(h.past_title().choose(1).keys.type("A").enter().ext(pc::kScanUp), 36);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(records::field_text(h.record_in(1).UNITNAME), padded("XXX", 25));
  EXPECT_EQ(h.file(records::kCountFile), count_line(1));
}

// ---- Nothing typed is lost ----

// A value typed into a field, then a step back: the field opens again with
// what was typed, in an add as in a change, and Enter keeps it.
TEST(DataEntrySlips, GoingBackOpensAFieldWithWhatWasTyped) {
  struct Slip {
    const char* label;
    int field;          // the field typed into
    std::string typed;  // keys typed there
    int row, col;
    std::string shown;  // the field's cells when it opens again
  };
  const Slip slips[] = {
      {"unit name", 1, "ELM 9", 3, 20, padded("ELM 9", 25)},
      {"tenant name", 2, "JO SMITH", 4, 20, padded("JO SMITH", 40)},
      {"address", 3, "2 HIGH STREET", 5, 20, padded("2 HIGH STREET", 40)},
      {"city", 4, "BURGH", 6, 20, padded("BURGH", 20)},
      {"state", 5, "FIFE", 7, 20, padded("FIFE", 20)},
      {"zip", 6, "KY16", 8, 20, padded("KY16", 15)},
      {"an amount", 9, "12.5", 12, 20, "      12.50"},
      {"the first amount, back to itself", 7, "99", 10, 20, "      99.00"},
      {"a monthly rent", 26, "450", 12, 65, "     450.00"},
  };
  for (const bool add : {true, false}) {
    for (const Slip& s : slips) {
      for (const bool finish : {false, true}) {
        SCOPED_TRACE(std::string(add ? "add" : "change") + ", " + s.label + (finish ? ", then Enter to the end" : ""));
        Harness h;
        h.put_database(five_units());
        auto& k = h.past_title().choose(1).keys;
        if (add) k.type("A");
        else k.type("C").type("OAK 2").enter().type("Y");
        enters(k, s.field - 1);
        // A change opens the stored value: Alt-C clears it first.
        if (!add) k.ext(pc::kScanAltC);
        k.type(s.typed).ext(pc::kScanUp);
        // Fields 1 and 7 go back to themselves; the others to the field before.
        if (s.field != 1 && s.field != 7) k.enter();
        if (finish) enters(k, 37 - s.field);
        EXPECT_EQ(h.run(), std::nullopt);
        if (!finish) {
          EXPECT_EQ(h.text(s.row, s.col, static_cast<int>(s.shown.size())), s.shown);
          EXPECT_EQ(h.program.con.csrlin(), s.row);
          continue;
        }
        RENTREC r = h.record_in(add ? 6 : 2);
        if (s.field <= 6) {
          EXPECT_EQ(std::string(text_field_of(r, s.field - 1)), padded(s.typed, s.shown.size()));
        } else {
          EXPECT_EQ(r.amount[static_cast<size_t>(amount_of_field(s.field))], std::stod(s.typed));
        }
        // The rent total as ever: a monthly rent typed counts in it.
        double total = 0;
        for (int m = 1; m <= 12; ++m) total += r.MONTHRENT(m);
        EXPECT_EQ(r.RENTINCOME(), total);
        EXPECT_TRUE(at_prompt(h));
      }
    }
  }
}

// Escape, then No at "IS THIS OK? (YES/NO) ": the fields open again with
// everything typed so far, and Enter through them writes it all.
TEST(DataEntrySlips, NoAtTheConfirmationKeepsEveryTypedValue) {
  for (const bool add : {true, false}) {
    SCOPED_TRACE(add ? "add" : "change");
    auto script = [&](Harness& h, bool finish) {
      auto& k = h.past_title().choose(1).keys;
      if (add) k.type("A");
      else k.type("C").type("OAK 2").enter().type("Y");
      auto field = [&](const std::string& typed) {
        if (!add) k.ext(pc::kScanAltC);
        k.type(typed).enter();
      };
      field("BIRCH 6");
      field("AL JONES");
      enters(k, 4);       // address to zip as they are
      field("25");        // other income
      enters(k, 16);      // advertising .. monthly rent
      field("300");       // January
      field("310");       // February
      k.esc().type("n");  // in March: the confirmation, No
      if (finish) enters(k, 36);
    };
    Harness reopened;
    reopened.put_database(five_units());
    script(reopened, false);
    EXPECT_EQ(reopened.run(), std::nullopt);
    EXPECT_EQ(reopened.text(3, 20, 25), padded("BIRCH 6", 25));
    EXPECT_EQ(reopened.program.con.csrlin(), 3);

    Harness h;
    h.put_database(five_units());
    script(h, true);
    EXPECT_EQ(h.run(), std::nullopt);
    RENTREC r = h.record_in(add ? 6 : 2);
    RENTREC oak = five_units()[1];
    EXPECT_EQ(records::field_text(r.UNITNAME), padded("BIRCH 6", 25));
    EXPECT_EQ(records::field_text(r.TENANTNAME), padded("AL JONES", 40));
    EXPECT_EQ(records::field_text(r.UNITADDR), add ? padded("XXX", 40) : records::field_text(oak.UNITADDR));
    EXPECT_EQ(r.OTHERINCOME(), 25);
    EXPECT_EQ(r.MONTHRENT(1), 300);
    EXPECT_EQ(r.MONTHRENT(2), 310);
    EXPECT_EQ(r.MONTHRENT(3), add ? 0 : oak.MONTHRENT(3));
    double total = 0;
    for (int m = 1; m <= 12; ++m) total += r.MONTHRENT(m);
    EXPECT_EQ(r.RENTINCOME(), total);
    EXPECT_EQ(r.PRINTTAG, add ? 'Y' : 'N');
    EXPECT_EQ(h.file(records::kCountFile), count_line(add ? 6 : 5));
  }
}

// Each of the 36 fields of an add, typed with its own value: where its
// editor stood on the screen and where the value landed in the record, both
// against the layout written out here.
TEST(DataEntryAdd, EveryFieldAtItsPlaceAndItsOffset) {
  struct Place {
    int field, row, col, offset;
  };
  const Place places[] = {
      {1, 3, 20, 0},     {2, 4, 20, 25},    {3, 5, 20, 65},    {4, 6, 20, 105},   {5, 7, 20, 125},
      {6, 8, 20, 145},   {7, 10, 20, 168},  {8, 11, 20, 176},  {9, 12, 20, 184},  {10, 13, 20, 192},
      {11, 14, 20, 200}, {12, 15, 20, 208}, {13, 16, 20, 216}, {14, 17, 20, 224}, {15, 18, 20, 232},
      {16, 19, 20, 240}, {17, 20, 20, 248}, {18, 21, 20, 256}, {19, 22, 20, 264}, {20, 6, 65, 272},
      {21, 7, 65, 280},  {22, 8, 65, 288},  {23, 9, 65, 296},  {24, 10, 65, 304}, {25, 11, 65, 312},
      {26, 12, 65, 320}, {27, 13, 65, 328}, {28, 14, 65, 336}, {29, 15, 65, 344}, {30, 16, 65, 352},
      {31, 17, 65, 360}, {32, 18, 65, 368}, {33, 19, 65, 376}, {34, 20, 65, 384}, {35, 21, 65, 392},
      {36, 22, 65, 400},
  };
  Harness h;
  h.put_database({});
  auto& k = h.past_title().choose(1).keys.type("A");
  // Fields 1 to 6 get "F1" to "F6"; amount field n gets n; the print tag N.
  for (int f = 1; f <= 6; ++f) k.type("F" + std::to_string(f)).enter();
  for (int f = 7; f <= 35; ++f) k.type(std::to_string(f)).enter();
  k.type("N");
  EXPECT_EQ(h.run(), std::nullopt);
  const std::string rec = h.file(records::kRentFile);
  ASSERT_EQ(rec.size(), 401u);
  for (const Place& p : places) {
    SCOPED_TRACE("field " + std::to_string(p.field));
    std::string n = std::to_string(p.field);
    if (p.field <= 6) {
      EXPECT_EQ(h.text(p.row, p.col, 2), "F" + n);
      EXPECT_EQ(rec.substr(static_cast<size_t>(p.offset), 2), "F" + n);
    } else if (p.field <= 35) {
      EXPECT_EQ(h.text(p.row, p.col, 11), padded("", 8 - n.size()) + n + ".00");
      uint64_t bits = 0;  // little-endian
      for (int b = 7; b >= 0; --b) bits = bits << 8 | static_cast<uint8_t>(rec[static_cast<size_t>(p.offset + b)]);
      EXPECT_EQ(std::bit_cast<double>(bits), p.field);
    } else {
      EXPECT_EQ(h.text(p.row, p.col, 1), "N");
      EXPECT_EQ(rec[static_cast<size_t>(p.offset)], 'N');
    }
  }
}

// A folder without PXMAXREC.XD shows the missing-data-file message as soon
// as A is typed, over the add's fresh screen, before any field is asked; and
// the count is read again after the fields, so that one that goes missing
// while a unit is typed still stops the add.
TEST(DataEntryAdd, TheCountIsReadBeforeAndAfterTheFields) {
  Harness h;
  h.fs.put(records::kRentFile, bytes_of(five_units()));
  h.past_title().choose(1).keys.type("A");
  EXPECT_EQ(h.run(), std::nullopt);  // the message waits for a key
  EXPECT_EQ(h.text(15, 35, 41), "COUNT FILE MISSING; RENT.XD HOLDS 5 UNITS");

  Harness gone;
  gone.put_database(five_units());
  enters(gone.past_title().choose(1).keys.type("A").type("NEW 6"), 36);
  pc::testing::Watch remover(gone);
  remover.on_wait = [&](pc::Machine&, pc::FrontEnd::Wait why) {
    // Halfway through the fields, the count file goes.
    if (why == pc::FrontEnd::Wait::kKey && gone.keys.key_waits() == 20) gone.fs.remove(records::kCountFile);
  };
  EXPECT_EQ(gone.run(), std::nullopt);
  EXPECT_EQ(gone.text(15, 35, 41), "COUNT FILE MISSING; RENT.XD HOLDS 5 UNITS");
  EXPECT_EQ(gone.file(records::kRentFile), bytes_of(five_units()));
}

// A failure at any step of the add's file work: the count never takes in a
// record that is not in RENT.XD, and the records already there stay.
TEST(DataEntryAdd, TheRecordIsWrittenBeforeTheCount) {
  std::vector<RENTREC> three = {full_unit("ASH 1", 100), full_unit("OAK 2", 200), full_unit("ELM 3", 300)};
  auto script = [](Harness& h, bool last_key) {
    auto& k = h.past_title().choose(1).keys;
    k.type("A").type("NEW 4");
    enters(k, 35);
    if (last_key) k.enter();  // the print tag: the add's file work begins
  };
  Harness before;
  before.put_database(three);
  script(before, false);
  EXPECT_EQ(before.run(), std::nullopt);
  const long start = before.fs.operations();

  Harness whole;
  whole.put_database(three);
  script(whole, true);
  EXPECT_EQ(whole.run(), std::nullopt);
  const RENTREC added = whole.record_in(4);
  EXPECT_EQ(records::field_text(added.UNITNAME), padded("NEW 4", 25));
  EXPECT_EQ(whole.file(records::kCountFile), count_line(4));
  const long work = whole.fs.operations() - start;
  ASSERT_GT(work, 2);

  bool record_past_the_old_count = false;
  for (long step = 1; step <= work; ++step) {
    SCOPED_TRACE("failing from file operation " + std::to_string(step) + " of the add");
    Harness h;
    h.put_database(three);
    h.fs.fail_from(start + step, EIO);
    script(h, true);
    EXPECT_EQ(h.run(), std::nullopt);
    h.fs.clear_faults();
    EXPECT_EQ(h.file(records::kRentFile).substr(0, 3 * records::kRecordLength), bytes_of(three));
    const std::string count = h.file(records::kCountFile);
    if (count == count_line(4)) {
      EXPECT_EQ(h.record_in(4), added);
    } else {
      EXPECT_EQ(count, count_line(3));
      if (h.file(records::kRentFile).size() == 4 * records::kRecordLength && h.record_in(4) == added)
        record_past_the_old_count = true;
    }
  }
  EXPECT_TRUE(record_past_the_old_count) << "no failure fell between the record and the count";
}

// ---- Change ----

TEST(DataEntryChange, RecordTwoOfFive) {
  Harness h;
  h.put_database(five_units());
  auto& k = h.past_title().choose(1).keys;
  k.type("c").type("oak 2").enter().type("y");
  k.enter();                                    // unit name as stored
  k.ext(pc::kScanAltC).type("new tenant").enter();
  enters(k, 34);                                // fields 3 to 36 as stored
  EXPECT_EQ(h.run(), std::nullopt);
  std::vector<RENTREC> want = five_units();
  records::set_field(want[1].TENANTNAME, "NEW TENANT");
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(want));
  EXPECT_EQ(h.file(records::kCountFile), count_line(5));
  EXPECT_TRUE(at_prompt(h));
}

TEST(DataEntryChange, EnterThroughEveryFieldChangesNothing) {
  Harness h;
  h.put_database(five_units());
  enters(h.past_title().choose(1).keys.type("C").type("PINE 4").enter().type("Y"), 36);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
  EXPECT_EQ(h.file(records::kCountFile), count_line(5));
  EXPECT_TRUE(at_prompt(h));
}

TEST(DataEntryChange, MonthlyRentsReopenWithTheirStoredValues) {
  Harness h;
  h.put_database(five_units());
  auto& k = h.past_title().choose(1).keys;
  enters(k.type("C").type("ASH 1").enter().type("Y"), 23);  // to the January rent
  k.type("9");                                              // overwrites the first digit: 104.50 -> 904.50
  enters(k, 13);                                            // January .. the print tag
  EXPECT_EQ(h.run(), std::nullopt);
  std::vector<RENTREC> want = five_units();
  want[0].MONTHRENT(1) = 904.5;
  want[0].RENTINCOME() += 800;
  EXPECT_EQ(five_units()[0].MONTHRENT(1), 104.5);
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(want));
}

// Escape in the tenant name stores what was typed; No starts again at the
// unit name with the record's values as they now stand.
TEST(DataEntryChange, EscapeAndNoStartAgainWithTheEditedValues) {
  Harness h;
  h.put_database(five_units());
  auto& k = h.past_title().choose(1).keys;
  k.type("C").type("OAK 2").enter().type("Y");
  k.enter().ext(pc::kScanAltC).type("NEW TENANT").esc();
  k.type("n");
  Harness asked;
  asked.put_database(five_units());
  asked.past_title().choose(1).keys.type("C").type("OAK 2").enter().type("Y").enter().ext(pc::kScanAltC).type("X").esc();
  EXPECT_EQ(asked.run(), std::nullopt);
  EXPECT_EQ(asked.text(23, 30, 21), "IS THIS OK? (YES/NO) ");
  EXPECT_EQ(asked.file(records::kRentFile), bytes_of(five_units())) << "nothing written before the sequence ends";

  enters(k, 36);
  EXPECT_EQ(h.run(), std::nullopt);
  std::vector<RENTREC> want = five_units();
  records::set_field(want[1].TENANTNAME, "NEW TENANT");
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(want));
  EXPECT_EQ(h.file(records::kCountFile), count_line(5));
  EXPECT_TRUE(at_prompt(h));
}

// ---- Delete ----

TEST(DataEntryDelete, RecordTwoOfFive) {
  Harness h;
  h.put_database(five_units());
  h.past_title().choose(1).keys.type("d").type("OAK 2").enter().type("Y");
  EXPECT_EQ(h.run(), std::nullopt);
  std::vector<RENTREC> u = five_units();
  std::string want = bytes_of({u[0], u[2], u[3], u[4]}) + std::string(401, '\0');
  EXPECT_EQ(h.file(records::kRentFile), want);
  EXPECT_EQ(h.file(records::kCountFile), count_line(4));
  EXPECT_TRUE(at_prompt(h));
  EXPECT_EQ(h.text(3, 20, 25), padded("OAK 2", 25)) << "the deleted record stays on the screen";
}

TEST(DataEntryDelete, TheOnlyRecord) {
  Harness h;
  h.put_database({full_unit("ASH 1", 100)});
  h.past_title().choose(1).keys.type("D").type("ASH 1").enter().type("y");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.file(records::kRentFile), std::string(401, '\0'));
  EXPECT_EQ(h.file(records::kCountFile), count_line(0));
}

// ---- Finding a record ----

// Records 2 and 5 share a name. Each stage is the script up to a point.
TEST(DataEntrySearch, SameNameTwice) {
  std::vector<RENTREC> db = five_units();
  db[1] = full_unit("TWIN", 200);
  db[4] = full_unit("TWIN", 500);
  records::set_field(db[4].TENANTNAME, "THE SECOND TWIN");

  struct Stage {
    const char* label;
    std::string keys;  // after "C"
    const char* row3;  // columns 65 to 74
    const char* tenant;
  };
  const Stage stages[] = {
      {"the first match", "twin\r", "RECORD  2 ", "TENANT OF TWIN"},
      {"N shows the next", "twin\rn", "RECORD  5 ", "THE SECOND TWIN"},
  };
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.label);
    Harness h;
    h.put_database(db);
    h.past_title().choose(1).keys.type("C").type(s.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(3, 65, 10), s.row3);
    EXPECT_EQ(h.text(4, 20, 40), padded(s.tenant, 40));
    EXPECT_EQ(h.text(23, 25, 33), "IS THIS THE CORRECT RECORD? (Y/N)");
  }

  // N again: not found, over a cleared form; nothing written.
  Harness h;
  h.put_database(db);
  h.past_title().choose(1).keys.type("C").type("TWIN").enter().type("N").type("n");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
  EXPECT_EQ(h.text(16, 33, 14), "HIT ANY KEY...");
  EXPECT_EQ(h.text(3, 20, 25), std::string(25, ' '));
  EXPECT_EQ(h.text(3, 65, 14), std::string(14, ' '));
  EXPECT_EQ(h.text(22, 65, 1), "Y");
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(db));

  // Y to the second: the change writes record 5.
  Harness y;
  y.put_database(db);
  auto& k = y.past_title().choose(1).keys;
  k.type("C").type("TWIN").enter().type("N").type("Y").enter().ext(pc::kScanAltC).type("CHANGED").enter();
  enters(k, 34);
  EXPECT_EQ(y.run(), std::nullopt);
  EXPECT_EQ(y.program.entry.FOUNDREC, 5);
  std::vector<RENTREC> want = db;
  records::set_field(want[4].TENANTNAME, "CHANGED");
  EXPECT_EQ(y.file(records::kRentFile), bytes_of(want));
}

// The search over many records when one cannot be read: the matches before
// it are shown as ever; reaching it shows the disk error.
TEST(DataEntrySearch, AnUnreadableRecordStopsTheSearchWhereItIs) {
  struct Case {
    const char* label;
    int bad;            // the record that cannot be read
    std::string keys;   // after "V"
    bool message;       // the data file message, else the record found
  };
  const Case cases[] = {
      {"the match before it accepted", 100, "TWIN\rY", false},
      {"the match before it refused", 100, "TWIN\rN", true},
      {"the unreadable record before the match", 3, "TWIN\r", true},
      {"far past the match", 690, "TWIN\rY", false},
  };
  std::vector<RENTREC> db;
  for (int k = 1; k <= 700; ++k) db.push_back(unit("UNIT " + std::to_string(k)));
  db[4] = unit("TWIN", "THE FIRST TWIN");
  db[299] = unit("TWIN", "THE SECOND TWIN");
  for (const Case& c : cases) {
    for (bool key : {false, true}) {
      if (key && !c.message) continue;
      SCOPED_TRACE(std::string(c.label) + (key ? ", then a key" : ""));
      Harness h;
      h.put_database(db);
      h.fs.bad_spot(records::kRentFile, (c.bad - 1) * int64_t{records::kRecordLength} + 10, EIO);
      h.past_title().choose(1).keys.type("V").type(c.keys);
      if (key) h.keys.type("x");
      EXPECT_EQ(h.run(), std::nullopt);
      if (key) {
        EXPECT_TRUE(at_main_menu(h));  // RENT.XD stays open until data entry closes all files
      } else if (c.message) {
        EXPECT_EQ(h.text(15, 35, 21), "DISK ERROR ON RENT.XD");
      } else {
        EXPECT_EQ(h.program.entry.FOUNDFLAG, 1);
        EXPECT_EQ(h.program.entry.FOUNDREC, 5);
        EXPECT_EQ(h.text(4, 20, 40), padded("THE FIRST TWIN", 40));
        EXPECT_EQ(h.fs.open_count(), 0u);
      }
      EXPECT_EQ(h.file(records::kRentFile), bytes_of(db));
    }
  }
}

// RENT.XD cut short by another program while the search reads it: a unit
// past the new end is not found, and nothing fails.
TEST(DataEntrySearch, AFileCutShortDuringTheSearchFindsNothingPastItsEnd) {
  std::vector<RENTREC> db;
  for (int k = 1; k <= 700; ++k) db.push_back(unit("UNIT " + std::to_string(k)));
  Harness h;
  h.put_database(db);
  h.fs.cut_after_read(records::kRentFile, 9 * int64_t{records::kRecordLength}, 20 * int64_t{records::kRecordLength});
  h.past_title().choose(1).keys.type("V").type("UNIT 690").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
  EXPECT_EQ(h.fs.open_count(), 0u);
}

TEST(DataEntrySearch, NamesThatDoNotMatch) {
  struct Case {
    const char* label;
    std::string typed;
  };
  const Case cases[] = {
      {"the beginning of a stored name", "OA"},
      {"a blank before the name", " OAK 2"},
      {"an empty name looks for XXX", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(five_units());
    h.past_title().choose(1).keys.type("V").type(c.typed).enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
  }
}

// A name that fills the field is compared to its last character.
TEST(DataEntrySearch, AllTwentyFiveCharactersOfTheNameCount) {
  const std::string stored = "ELM STREET 12 APARTMENT 7";
  ASSERT_EQ(stored.size(), 25u);
  struct Case {
    const char* label;
    std::string typed;
    bool found;
  };
  const Case cases[] = {
      {"the whole name", stored, true},
      {"only the last character differs", "ELM STREET 12 APARTMENT 8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database({full_unit("ASH 1", 100), testing_support::named_unit(stored)});
    h.past_title().choose(1).keys.type("V").type(c.typed);  // the last cell typed ends the field
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(23, 25, 33) == "IS THIS THE CORRECT RECORD? (Y/N)", c.found);
    EXPECT_EQ(h.text(15, 33, 16) == "RECORD NOT FOUND", !c.found);
  }
}

TEST(DataEntrySearch, AnEmptyNameFindsARecordAddedWithoutOne) {
  Harness h;
  h.put_database({full_unit("ASH 1", 100)});
  auto& k = h.past_title().choose(1).keys;
  enters(k.type("A"), 36);
  k.type("V").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(3, 65, 10), "RECORD  2 ");
  EXPECT_EQ(h.text(3, 20, 25), padded("XXX", 25));
}

TEST(DataEntrySearch, NotFoundSoundRepeatsUntilAKeyThatIsNotACommand) {
  Harness h;
  h.put_database(five_units());
  h.past_title().choose(1).keys.type("D").type("NOWHERE").enter().pause_ms(2000).type("A");
  EXPECT_EQ(h.run(), std::nullopt);
  const auto& log = h.machine.speaker_log();
  long high = std::count_if(log.begin(), log.end(), [](const pc::SpeakerEvent& e) { return e.freq_hz == 659; });
  EXPECT_GT(high, 4) << "more than two passes of the four-note warning";
  // The key only ended the notice: the prompt is back, no add began.
  EXPECT_TRUE(at_prompt(h));
  EXPECT_EQ(h.text(15, 33, 16), std::string(16, ' '));
  EXPECT_EQ(h.text(16, 33, 16), std::string(16, ' '));
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
}

TEST(DataEntrySearch, EmptyDatabaseFindsNothing) {
  Harness h;
  h.put_database({});
  h.past_title().choose(1).keys.type("C").type("ASH 1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
  EXPECT_EQ(h.program.con.open_files(), 0u);
}

TEST(DataEntrySearch, EscapeInTheUnitNameAsksThenSearches) {
  struct Case {
    const char* label;
    std::string answer;
  };
  const Case cases[] = {{"Y", "Y"}, {"Enter", "\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(five_units());
    h.past_title().choose(1).keys.type("V").type("pine 4").esc().type(c.answer);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(3, 65, 10), "RECORD  4 ");
    EXPECT_EQ(h.text(3, 20, 25), padded("PINE 4", 25));
    EXPECT_EQ(h.text(23, 25, 33), "IS THIS THE CORRECT RECORD? (Y/N)");
  }
}

// ---- View ----

TEST(DataEntryView, NoLeavesTheRecordOnScreen) {
  Harness h;
  h.put_database(five_units());
  h.past_title().choose(1).keys.type("V").type("ELM 3").enter().type("Y");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(23, 30, 24), "PRINT THIS RECORD? (Y/N)");

  Harness n;
  n.put_database(five_units());
  n.past_title().choose(1).keys.type("V").type("ELM 3").enter().type("Y").type("x").type("n");
  EXPECT_EQ(n.run(), std::nullopt);
  EXPECT_TRUE(at_prompt(n));
  EXPECT_EQ(n.text(3, 20, 25), padded("ELM 3", 25));
  EXPECT_EQ(n.printer.bytes(), "");
  EXPECT_EQ(n.file(records::kRentFile), bytes_of(five_units()));
  EXPECT_EQ(n.file(records::kCountFile), count_line(5));
}

TEST(DataEntryView, YesPrintsTheRecordThenTheMainMenu) {
  Harness h;
  h.put_database(five_units());
  h.past_title().choose(1).keys.type("v").type("ELM 3").enter().type("y").type("y").type("1").enter();
  EXPECT_EQ(h.run(), std::nullopt);
  const std::string& printed = h.printer.bytes();
  EXPECT_NE(printed.find("RENTAL INCOME AND EXPENSES"), std::string::npos);
  EXPECT_NE(printed.find(padded("ELM 3", 25) + "\r\n"), std::string::npos);
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
}

// ---- A missing count file ----

TEST(DataEntry, MissingCountFileForEachCommand) {
  struct Case {
    const char* label;
    std::string keys;
  };
  const Case cases[] = {
      {"add", "A"},  // before any field is asked
      {"change", "COAK 2\r"},
      {"delete", "DOAK 2\r"},
      {"view", "VOAK 2\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.fs.put(records::kRentFile, bytes_of(five_units()));
    h.past_title().choose(1).keys.type(c.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    // RENT.XD holds units: the way out that keeps them, not the erase.
    EXPECT_EQ(h.text(15, 35, 41), "COUNT FILE MISSING; RENT.XD HOLDS 5 UNITS");
    EXPECT_EQ(h.text(16, 35, 40), "TO KEEP THEM: EXIT, RUN proplex --repair");

    Harness after;
    after.fs.put(records::kRentFile, bytes_of(five_units()));
    after.past_title().choose(1).keys.type(c.keys).type("x");
    EXPECT_EQ(after.run(), std::nullopt);
    EXPECT_TRUE(at_main_menu(after));
    EXPECT_EQ(after.file(records::kRentFile), bytes_of(five_units()));
    EXPECT_FALSE(after.fs.has(records::kCountFile));
    EXPECT_EQ(after.fs.open_count(), 0u);
  }
}

// A failure while a change is written back runs the missing-data-file
// handler that the search named, which says what is wrong; the record on
// disk stays as it was.
TEST(DataEntryChange, FailedWriteBackShowsTheDataFileMessage) {
  auto script = [](Harness& h, bool last_key) {
    auto& k = h.past_title().choose(1).keys;
    enters(k.type("C").type("OAK 2").enter().type("Y").enter().ext(pc::kScanAltC).type("NEW").enter(), 33);
    if (last_key) k.enter();  // the print tag: the sequence ends and the record is written
  };
  Harness before;
  before.put_database(five_units());
  script(before, false);
  EXPECT_EQ(before.run(), std::nullopt);
  long ops = before.fs.operations();

  Harness h;
  h.put_database(five_units());
  h.fs.fail_from(ops + 1, ENOSPC);
  script(h, true);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 35, 16), "THE DISK IS FULL");
  EXPECT_EQ(h.text(16, 35, 19), "NOTHING WAS CHANGED");
  h.fs.clear_faults();
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
}

}  // namespace
