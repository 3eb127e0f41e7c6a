// The list of units that F2 opens in the unit name of a search: what it
// shows, how it moves, that Enter hands the unit picked to the search, which
// offers that record alone, and that Esc leaves everything as it was.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"
#include "support/books.h"
#include "support/harness.h"

namespace {

using records::RENTREC;
using testing_support::Harness;

constexpr int kListTop = 4, kFirstRow = 6, kShown = 15;

RENTREC unit(const std::string& name, const std::string& tenant) {
  RENTREC r = testing_support::named_unit(name);
  records::set_field(r.TENANTNAME, tenant);
  return r;
}

// Records in file order; the list shows them by name.
std::vector<RENTREC> four_units() {
  return {unit("PINE 4", "ANA PEREZ"), unit("ASH 1", "BO LI"), unit("OAK 2", "CY DOE"), unit("ASH 1", "DEE FOX")};
}

// Past the title into data entry and a change's unit name, then F2.
Harness& open_list(Harness& h, char command = 'C') {
  h.past_title().choose(1);
  h.keys.type(std::string(1, command)).ext(pc::kScanF2);
  return h;
}

// The unit name of the list's row i (from 0), or "" when the row is no unit.
std::string listed(Harness& h, int i) { return h.text(kFirstRow + i, 8, 25); }
int bar_row(Harness& h) {
  for (int i = 0; i < kShown; ++i) {
    if (h.attr(kFirstRow + i, 8) == 0x70) return i;
  }
  return -1;
}

TEST(UnitList, ShowsEveryUnitByNameWithTenantAndRecordNumber) {
  Harness h;
  h.put_database(four_units());
  open_list(h);
  h.run();
  EXPECT_NE(h.row(kListTop).find(" UNITS "), std::string::npos);
  EXPECT_EQ(h.text(kFirstRow - 1, 7, 68), " UNIT NAME                  TENENTS NAME                     RECORD ");
  const char* want[] = {
      " ASH 1                      BO LI                                 2 ",
      " ASH 1                      DEE FOX                               4 ",
      " OAK 2                      CY DOE                                3 ",
      " PINE 4                     ANA PEREZ                             1 ",
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.text(kFirstRow + i, 7, 68), want[i]);
  }
  EXPECT_EQ(bar_row(h), 0);
  EXPECT_EQ(h.attr(kFirstRow + 1, 8), 0x1F);
  EXPECT_NE(h.row(21).find("ENTER TAKES THE NAME   ESC CLOSES THE LIST"), std::string::npos);
  EXPECT_FALSE(h.machine.cursor_visible());
}

// Names alike in their first dozen characters and more are still in the
// order of their whole 25 characters (then by record number), and letters
// typed past the dozen still find the unit they begin.
TEST(UnitList, LongNamesAlikeAtTheStartAreInOrderOfTheWholeName) {
  const std::vector<std::string> names = {"ELM STREET 12 APT 9",  "ELM STREET 12 APT 10", "ELM STREET 12",
                                          "ELM STREET 12 APT 1",  "ELM STREET 11 APT 2",  "ELM STREET 12 APT 1",
                                          "ELM STREET 12 APT 1B", "ASH",                  "ELM STREET 12 APT 10A"};
  std::vector<RENTREC> db;
  std::vector<std::pair<std::string, int>> want;
  for (size_t i = 0; i < names.size(); ++i) {
    db.push_back(unit(names[i], "T" + std::to_string(i + 1)));
    want.push_back({pc::testing::padded(names[i], 25), static_cast<int>(i + 1)});
  }
  std::sort(want.begin(), want.end());
  Harness h;
  h.put_database(db);
  open_list(h);
  h.run();
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(listed(h, static_cast<int>(i)), want[i].first);
    EXPECT_EQ(h.text(kFirstRow + static_cast<int>(i), 68, 6), pc::testing::padded("", 6 - std::to_string(want[i].second).size()) + std::to_string(want[i].second));
  }

  struct Case {
    const char* typed;
    const char* name;  // the unit under the bar
    int record;
  } cases[] = {
      {"ELM STREET 12 APT 1", "ELM STREET 12 APT 1", 4},
      {"ELM STREET 12 APT 10A", "ELM STREET 12 APT 10A", 9},
      {"ELM STREET 12 APT 9", "ELM STREET 12 APT 9", 1},
      {"ELM STREET 11", "ELM STREET 11 APT 2", 5},
      {"elm street 12 apt 9", "ELM STREET 12 APT 9", 1},  // typed in small letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Harness t;
    t.put_database(db);
    open_list(t);
    t.keys.type(c.typed);
    t.run();
    const int bar = bar_row(t);
    ASSERT_GE(bar, 0);
    EXPECT_EQ(listed(t, bar), pc::testing::padded(c.name, 25));
    EXPECT_EQ(t.text(kFirstRow + bar, 68, 6), pc::testing::padded("", 5) + std::to_string(c.record));
  }
}

TEST(UnitList, KeysMoveTheBar) {
  std::vector<RENTREC> many;
  for (int i = 0; i < 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "U%02d", i);
    many.push_back(unit(name, "T"));
  }
  many.push_back(unit("MAPLE", "T"));
  many.push_back(unit("MARSH", "T"));
  struct Case {
    const char* label;
    std::vector<pc::PcKey> keys;
    int bar;            // the bar's row in the window
    const char* name;   // the unit under the bar
  };
  using pc::char_key;
  using pc::ext_key;
  const Case cases[] = {
      {"Down twice", {ext_key(pc::kScanDown), ext_key(pc::kScanDown)}, 2, "U00"},
      {"Up at the top stays", {ext_key(pc::kScanUp)}, 0, "MAPLE"},
      {"PgDn", {ext_key(pc::kScanPgDn)}, 14, "U13"},
      {"PgDn, PgUp", {ext_key(pc::kScanPgDn), ext_key(pc::kScanPgUp)}, 0, "MAPLE"},
      {"End", {ext_key(pc::kScanEnd)}, 14, "U39"},
      {"End, Home", {ext_key(pc::kScanEnd), ext_key(pc::kScanHome)}, 0, "MAPLE"},
      {"letters U, 3", {char_key('u'), char_key('3')}, 14, "U30"},
      {"M, A, R", {char_key('m'), char_key('a'), char_key('r')}, 1, "MARSH"},
      {"a letter no name begins with stays", {char_key('u'), char_key('Z')}, 2, "U00"},
      {"Backspace takes a letter back", {char_key('m'), char_key('a'), char_key('r'), char_key(pc::kBackspace),
                                          char_key('p')}, 0, "MAPLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(many);
    open_list(h);
    h.keys.keys(c.keys);
    h.run();
    EXPECT_EQ(bar_row(h), c.bar);
    std::string under = listed(h, c.bar);
    EXPECT_EQ(under.substr(0, under.find_last_not_of(' ') + 1), c.name);
  }
}

TEST(UnitList, EnterPutsTheNameInTheFieldAndTheSearchGoesOn) {
  Harness h;
  h.put_database(four_units());
  open_list(h);
  h.keys.ext(pc::kScanDown).ext(pc::kScanDown).enter();  // OAK 2, record 3
  h.run();
  EXPECT_EQ(h.text(3, 20, 25), "OAK 2                    ");
  EXPECT_EQ(h.text(4, 20, 40), "CY DOE                                  ");
  EXPECT_EQ(h.text(3, 65, 10), "RECORD  3 ");
  EXPECT_EQ(h.text(23, 25, 33), "IS THIS THE CORRECT RECORD? (Y/N)");
  EXPECT_EQ(h.text(24, 20, 18), std::string(18, ' '));  // the hint has gone with the field
}

// Three units of one name: the one picked in the list is the one shown and
// acted on, for a change, a delete and a view, with no search from record 1.
TEST(UnitList, ThePickedUnitOfThreeWithOneNameIsTheOneActedOn) {
  // By name: ASH (2), OAK (4), then the three TWINs by record number 1, 3, 5.
  const std::vector<RENTREC> db = {unit("TWIN", "FIRST TWIN"), unit("ASH", "A"), unit("TWIN", "SECOND TWIN"),
                                   unit("OAK", "O"), unit("TWIN", "THIRD TWIN")};
  const int twins[] = {1, 3, 5};
  for (const char command : {'C', 'D', 'V'}) {
    for (int i = 0; i < 3; ++i) {
      const int r = twins[i];
      SCOPED_TRACE(std::string(1, command) + ", twin in record " + std::to_string(r));
      auto pick = [&](Harness& h) {
        h.put_database(db);
        open_list(h, command);
        for (int d = 0; d < 2 + i; ++d) h.keys.ext(pc::kScanDown);
        h.keys.enter();
      };
      Harness asked;
      pick(asked);
      asked.run();
      EXPECT_EQ(asked.text(3, 65, 10), "RECORD  " + std::to_string(r) + " ");
      EXPECT_EQ(asked.text(4, 20, 40), records::field_text(db[static_cast<size_t>(r - 1)].TENANTNAME));
      EXPECT_EQ(asked.text(23, 25, 33), "IS THIS THE CORRECT RECORD? (Y/N)");

      Harness h;
      pick(h);
      h.keys.type("Y");
      std::vector<RENTREC> want = db;
      if (command == 'C') {
        h.keys.enter().ext(pc::kScanAltC).type("CHANGED").enter();
        for (int f = 3; f <= 36; ++f) h.keys.enter();
        RENTREC& w = want[static_cast<size_t>(r - 1)];
        records::set_field(w.TENANTNAME, "CHANGED");
        // Blank texts left as they are become XXX, as in any change.
        records::set_field(w.UNITADDR, "XXX");
        records::set_field(w.UNITCITY, "XXX");
        records::set_field(w.UNITSTATE, "XXX");
        records::set_field(w.UNITZIP, "XXX");
      } else if (command == 'D') {
        want.erase(want.begin() + (r - 1));
      } else {
        h.keys.type("N");  // not printed
      }
      h.run();
      EXPECT_EQ(h.program.entry.FOUNDREC, r);
      EXPECT_EQ(h.text(23, 20, 53), "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)        ");
      const std::string rent = h.file(records::kRentFile);
      EXPECT_EQ(rent.substr(0, want.size() * records::kRecordLength), testing_support::bytes_of(want));
      EXPECT_EQ(h.file(records::kCountFile), testing_support::count_line(static_cast<int>(want.size())));
    }
  }

  // N to the unit picked: not found, and no other unit of the name is offered.
  Harness h;
  h.put_database(db);
  open_list(h, 'D');
  h.keys.ext(pc::kScanDown).ext(pc::kScanDown).ext(pc::kScanDown).enter().type("N");
  h.run();
  EXPECT_EQ(h.text(15, 33, 16), "RECORD NOT FOUND");
  EXPECT_EQ(h.file(records::kRentFile), testing_support::bytes_of(db));
}

TEST(UnitList, EscLeavesTheScreenAndTheFieldAsTheyWere) {
  Harness before;
  before.put_database(four_units());
  before.past_title().choose(1);
  before.keys.type("C").type("OA");
  before.run();

  Harness after;
  after.put_database(four_units());
  after.past_title().choose(1);
  after.keys.type("C").type("OA").ext(pc::kScanF2).ext(pc::kScanEnd).esc();
  after.run();
  EXPECT_EQ(after.screen(), before.screen());
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(after.attr(r, c), before.attr(r, c)) << r << "," << c;
  }
  EXPECT_EQ(after.machine.cursor_row(0), before.machine.cursor_row(0));
  EXPECT_EQ(after.machine.cursor_col(0), before.machine.cursor_col(0));
  EXPECT_TRUE(after.machine.cursor_visible());

  // Typing goes on in the field: "OAK 2" is found.
  Harness more;
  more.put_database(four_units());
  more.past_title().choose(1);
  more.keys.type("C").type("OA").ext(pc::kScanF2).esc().type("K 2").enter();
  more.run();
  EXPECT_EQ(more.text(3, 65, 10), "RECORD  3 ");
}

TEST(UnitList, AnEmptyDatabaseSaysSo) {
  Harness h;
  h.put_database({});
  open_list(h);
  h.keys.enter();  // nothing to take: the list stays
  h.run();
  EXPECT_EQ(h.text(kFirstRow, 7, 25), " NO UNITS IN THE DATABASE");
}

TEST(UnitList, WithoutACountFileTheMissingDataFileMessageFollows) {
  Harness h;
  open_list(h);
  h.run();
  EXPECT_EQ(h.text(15, 35, 19), "DATA FILE NOT FOUND");
}

TEST(UnitList, OnlyTheUnitNameOfASearchOpensIt) {
  struct Case {
    const char* label;
    std::string keys;  // typed after data entry is entered, then F2
  };
  const Case cases[] = {
      {"the unit name of an add", "A"},
      {"the tenant of an add", "A\r"},
      {"the command prompt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(four_units());
    h.past_title().choose(1);
    h.keys.type(c.keys).ext(pc::kScanF2);
    h.run();
    EXPECT_EQ(h.row(kListTop).find(" UNITS "), std::string::npos);
    EXPECT_EQ(h.text(24, 20, 18), std::string(18, ' '));
  }
}

TEST(UnitList, TheHintNamesTheKeyWhileTheNameIsTyped) {
  Harness h;
  h.put_database(four_units());
  h.past_title().choose(1);
  h.keys.type("D");
  h.run();
  EXPECT_EQ(h.text(24, 20, 18), "F2 = LIST OF UNITS");
}

}  // namespace
