// Undo at the data entry prompt, driven through the whole program: each kind
// of update taken back and the files byte for byte as before it, several in
// a row, the question and the unit shown, the notes when there is nothing to
// take back or the books changed, and row 24's "U = UNDO".
#include <string>
#include <vector>

#include "records/records.h"
#include "support/harness.h"

namespace {

using pc::testing::padded;
using records::RENTREC;
using testing_support::bytes_of;
using testing_support::count_line;
using testing_support::Harness;

constexpr const char* kPrompt = "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)        ";

RENTREC unit(const std::string& name, const std::string& tenant, double rent) {
  RENTREC r = testing_support::named_unit(name);
  records::set_field(r.TENANTNAME, tenant);
  r.MONTHRENT(1) = rent;
  r.RENTINCOME() = rent;
  return r;
}

std::vector<RENTREC> five_units() {
  return {unit("ASH 1", "ANN", 100), unit("OAK 2", "BEN", 200), unit("ELM 3", "CAT", 300),
          unit("PINE 4", "DAN", 400), unit("BIRCH 5", "EVE", 500)};
}

// Enter pressed n times.
pc::Headless& enters(pc::Headless& k, int n) {
  for (int i = 0; i < n; ++i) k.enter();
  return k;
}

// The updates, as typed at the prompt.
void add_unit(pc::Headless& k, const std::string& name) { enters(k.type("A").type(name).enter(), 35); }
void change_tenant(pc::Headless& k, const std::string& name, const std::string& tenant) {
  k.type("C").type(name).enter().type("Y").enter().ext(pc::kScanAltC).type(tenant).enter();
  enters(k, 34);
}
void delete_unit(pc::Headless& k, const std::string& name) { k.type("D").type(name).enter().type("Y"); }

bool at_prompt(Harness& h) { return h.text(23, 20, 53) == kPrompt; }

// One update, then U and Y: the files are again byte for byte as they were.
TEST(Undo, EachKindOfUpdateTakenBackLeavesTheFilesAsBefore) {
  // RENT.XD one record longer than the count, as a delete leaves it.
  const std::string stale = bytes_of({unit("GONE 6", "OLD", 600)});
  struct Case {
    const char* label;
    std::string rent;  // RENT.XD before the update
    void (*update)(pc::Headless&);
    const char* question;
  } cases[] = {
      {"an add at the end of RENT.XD", bytes_of(five_units()), [](pc::Headless& k) { add_unit(k, "NEW 6"); },
       "UNDO THE LAST ADD OF THIS UNIT? (Y/N)"},
      {"an add over what a delete left past the count", bytes_of(five_units()) + stale,
       [](pc::Headless& k) { add_unit(k, "NEW 6"); }, "UNDO THE LAST ADD OF THIS UNIT? (Y/N)"},
      {"a change", bytes_of(five_units()), [](pc::Headless& k) { change_tenant(k, "ELM 3", "NEW TENANT"); },
       "UNDO THE LAST CHANGE OF THIS UNIT? (Y/N)"},
      {"a delete of the first", bytes_of(five_units()), [](pc::Headless& k) { delete_unit(k, "ASH 1"); },
       "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)"},
      {"a delete of a middle one", bytes_of(five_units()), [](pc::Headless& k) { delete_unit(k, "ELM 3"); },
       "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)"},
      {"a delete of the last", bytes_of(five_units()) + stale, [](pc::Headless& k) { delete_unit(k, "BIRCH 5"); },
       "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)"},
  };
  for (const Case& c : cases) {
    for (const bool answer : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (answer ? ", Y" : ", asked"));
      Harness h;
      h.fs.put(records::kRentFile, c.rent);
      h.fs.put(records::kCountFile, count_line(5));
      auto& k = h.past_title().choose(1).keys;
      c.update(k);
      k.type("U");
      if (answer) k.type("Y");
      EXPECT_EQ(h.run(), std::nullopt);
      if (!answer) {
        EXPECT_EQ(h.text(23, 21, static_cast<int>(std::string(c.question).size())), c.question);
        EXPECT_NE(h.text(3, 65, 7), "       ") << "the record's number is shown";
        continue;
      }
      EXPECT_EQ(h.file(records::kCountFile), count_line(5));
      EXPECT_EQ(h.file(records::kRentFile), c.rent);
      EXPECT_TRUE(at_prompt(h));
      EXPECT_EQ(h.text(24, 20, 8), "        ") << "nothing left to undo";
      EXPECT_EQ(h.fs.open_count(), 0u);
    }
  }
}

// The unit is shown as it will be: the tenant before the change, the unit
// that was deleted, each with its record number.
TEST(Undo, TheUnitIsShownAsItWillBe) {
  struct Case {
    const char* label;
    void (*update)(pc::Headless&);
    const char* name;
    const char* tenant;
    const char* number;
  } cases[] = {
      {"a change", [](pc::Headless& k) { change_tenant(k, "OAK 2", "NEW TENANT"); }, "OAK 2", "BEN", "RECORD  2 "},
      {"a delete", [](pc::Headless& k) { delete_unit(k, "PINE 4"); }, "PINE 4", "DAN", "RECORD  4 "},
      {"an add", [](pc::Headless& k) { add_unit(k, "NEW 6"); }, "NEW 6", "XXX", "RECORD  6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database(five_units());
    c.update(h.past_title().choose(1).keys.type("C").type("ELM 3").enter().type("N").type("x"));
    h.keys.type("U");
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(h.text(3, 20, 25), padded(c.name, 25));
    EXPECT_EQ(h.text(4, 20, 40), padded(c.tenant, 40));
    EXPECT_EQ(h.text(3, 65, 10), c.number);
  }
}

// Three updates taken back newest first; N in between leaves the step for later.
TEST(Undo, SeveralInARowNewestFirst) {
  Harness h;
  h.put_database(five_units());
  auto& k = h.past_title().choose(1).keys;
  add_unit(k, "NEW 6");
  change_tenant(k, "ASH 1", "SOMEONE ELSE");
  delete_unit(k, "OAK 2");
  k.type("U").type("Y");  // the delete
  k.type("U").type("N");  // the change: not now
  k.type("U").type("Y");  // the change after all
  k.type("U").type("Y");  // the add
  k.type("U");            // nothing left
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(23, 20, 31), "NOTHING TO UNDO. HIT ANY KEY...");
  EXPECT_EQ(h.file(records::kCountFile), count_line(5));
  EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
}

TEST(Undo, NothingToUndoSaysSoWithTheWarningSound) {
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "then a key" : "waiting");
    Harness h;
    h.put_database(five_units());
    h.past_title().choose(1).keys.type("u");
    if (key) h.keys.type("x");
    EXPECT_EQ(h.run(), std::nullopt);
    if (key) {
      EXPECT_TRUE(at_prompt(h));
    } else {
      EXPECT_EQ(h.text(23, 20, 53), padded("NOTHING TO UNDO. HIT ANY KEY...", 53));
      EXPECT_FALSE(h.machine.speaker_log().empty());
    }
    EXPECT_EQ(h.file(records::kRentFile), bytes_of(five_units()));
    EXPECT_EQ(h.file(records::kCountFile), count_line(5));
  }
}

// Books put back by hand after an update are not the ones the undo was made
// for: it says so, writes nothing, and keeps no older step either.
TEST(Undo, RefusedWhenTheBooksChangedUnderIt) {
  struct Case {
    const char* label;
    void (*update)(pc::Headless&);
    std::vector<RENTREC> put_back;  // the books put in their place by hand
  } cases[] = {
      {"an add, then an older copy", [](pc::Headless& k) { add_unit(k, "NEW 6"); }, five_units()},
      {"a change, then a copy with the record changed otherwise",
       [](pc::Headless& k) { change_tenant(k, "OAK 2", "NEW TENANT"); },
       {unit("ASH 1", "ANN", 100), unit("OAK 2", "OTHER", 200), unit("ELM 3", "CAT", 300), unit("PINE 4", "DAN", 400),
        unit("BIRCH 5", "EVE", 500)}},
      {"a delete, then the same count of other records", [](pc::Headless& k) { delete_unit(k, "ASH 1"); },
       {unit("X1", "", 1), unit("X2", "", 2), unit("X3", "", 3), unit("X4", "", 4)}},
  };
  constexpr uint8_t kMark = 0x10;  // a flag the program never looks at: the moment to swap the books
  for (const Case& c : cases) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (again ? ", then U again" : ""));
      Harness h;
      h.put_database(five_units());
      auto& k = h.past_title().choose(1).keys;
      k.type("C").type("ELM 3").enter().type("Y");
      enters(k, 36);  // an earlier change, which is not undone either
      c.update(k);
      k.flags(kMark).type("U");
      if (again) k.type("x").type("U");
      pc::testing::Watch swap(h);
      bool swapped = false;
      swap.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) {
        if (!swapped && (m.keyboard_flags() & kMark)) {
          h.put_database(c.put_back);
          swapped = true;
        }
      };
      EXPECT_EQ(h.run(), std::nullopt);
      ASSERT_TRUE(swapped);
      if (again) {
        EXPECT_EQ(h.text(23, 20, 31), "NOTHING TO UNDO. HIT ANY KEY...");
      } else {
        EXPECT_EQ(h.text(23, 20, 53), padded("YOUR FILES HAVE CHANGED - NOT UNDONE. HIT ANY KEY...", 53));
      }
      EXPECT_EQ(h.file(records::kRentFile), bytes_of(c.put_back));
      EXPECT_EQ(h.file(records::kCountFile), count_line(static_cast<int>(c.put_back.size())));
    }
  }
}

// An erase after the delete of the only unit leaves books with the same
// count; they are still not the books the delete left.
TEST(Undo, RefusedAfterAnErase) {
  Harness h;
  h.put_database({unit("ASH 1", "ANN", 100)});
  h.past_title().choose(1).keys.type("D").type("ASH 1").enter().type("Y").type("E");
  h.choose(5).keys.type("Y").enter();
  h.choose(1).keys.type("U");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(23, 20, 53), padded("YOUR FILES HAVE CHANGED - NOT UNDONE. HIT ANY KEY...", 53));
  EXPECT_EQ(h.file(records::kRentFile), "");
  EXPECT_EQ(h.file(records::kCountFile), count_line(0));
}

// A change that changed nothing is nothing to take back.
TEST(Undo, AChangeThatChangedNothingIsNoStep) {
  RENTREC oak = unit("OAK 2", "BEN", 200);
  records::set_field(oak.UNITADDR, "2 OAK LANE");
  records::set_field(oak.UNITCITY, "SALEM");
  records::set_field(oak.UNITSTATE, "OREGON");
  records::set_field(oak.UNITZIP, "97301");
  Harness h;
  h.put_database({oak});
  enters(h.past_title().choose(1).keys.type("C").type("OAK 2").enter().type("Y"), 36);
  h.keys.type("U");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(23, 20, 31), "NOTHING TO UNDO. HIT ANY KEY...");
  EXPECT_EQ(h.file(records::kRentFile), bytes_of({oak}));
}

// Row 24 says U = UNDO while an update can be taken back.
TEST(Undo, RowTwentyFourTellsWhileThereIsSomethingToUndo) {
  struct Stage {
    const char* label;
    std::string keys;  // after entering data entry
    std::string row24;
  } stages[] = {
      {"at first", "", "        "},
      {"after a delete", "DOAK 2\rY", "U = UNDO"},
      {"after a view", "DOAK 2\rYVASH 1\rYN", "U = UNDO"},
      {"after the undo", "DOAK 2\rYUY", "        "},
  };
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.label);
    Harness h;
    h.put_database(five_units());
    h.past_title().choose(1).keys.type(s.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_TRUE(at_prompt(h));
    EXPECT_EQ(h.text(24, 20, 8), s.row24);
    if (s.row24 != "        ") {
      EXPECT_EQ(h.attr(24, 20), 7);
    }
  }
}

}  // namespace
