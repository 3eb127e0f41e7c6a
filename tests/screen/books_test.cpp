// The sample books opened in the program, and the copy that the erase keeps
// before it touches the data files.
#include <string>
#include <vector>

#include "app/demo.h"
#include "records/records.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

// Cuts the padding blanks so the name can be typed at a prompt as a user would. Tests that compare
// with the screen or the printout use the padded field text instead. For an all-blank name
// find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
std::string name_of(const records::RENTREC& r) {
  std::string n = records::field_text(r.UNITNAME);
  return n.substr(0, n.find_last_not_of(' ') + 1);
}

struct DemoBooks : Harness {
  // Harness is built first, so its disk is ready here, and the books are there before a test
  // queues keys or runs the program.
  DemoBooks() { app::write_demo_books(program.con); }
};

TEST(DemoBooks, AreAWholeDatabaseOfTheSampleUnits) {
  DemoBooks h;
  const auto units = app::demo_units();
  ASSERT_GE(units.size(), 3u);
  EXPECT_EQ(h.file(records::kCountFile), " " + std::to_string(units.size()) + " \r\n");
  std::string rent = h.file(records::kRentFile);
  // Must stop the test on a mismatch: the loop below reads records through a raw pointer, and a
  // shorter file would take it past the end of the string.
  ASSERT_EQ(rent.size(), units.size() * records::kRecordLength);
  bool tagged = false, untagged = false;
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(name_of(units[i]));
    auto rec = records::deserialize(reinterpret_cast<const uint8_t*>(rent.data()) + i * records::kRecordLength);
    EXPECT_EQ(rec, units[i]);
    double total = 0;
    for (int m = 1; m <= 12; ++m) total += rec.MONTHRENT(m);
    // Compared with no tolerance, so the stored income must be exactly what adding months 1 to 12
    // in that order gives.
    EXPECT_EQ(rec.RENTINCOME(), total);
    EXPECT_GT(total, 0);
    (rec.PRINTTAG == 'Y' ? tagged : untagged) = true;
  }
  // Both tags must occur, or the entries report test would meet only one of its YES and NO cases.
  EXPECT_TRUE(tagged && untagged);
}

TEST(DemoBooks, OpenInDataEntry) {
  DemoBooks h;
  const auto first = app::demo_units().front();
  h.past_title().choose(1).keys.type("V").type(name_of(first)).enter();
  h.run();
  EXPECT_EQ(h.text(3, 20, 25), records::field_text(first.UNITNAME));
  EXPECT_EQ(h.text(4, 20, 40), records::field_text(first.TENANTNAME));
  EXPECT_EQ(h.text(3, 65, 10), "RECORD  1 ");
}

TEST(DemoBooks, TheEntriesReportListsEveryUnit) {
  DemoBooks h;
  h.past_title().choose(3).keys.type("Y").enter();
  h.run();
  const std::string& printed = h.printer.bytes();
  for (const auto& u : app::demo_units()) {
    SCOPED_TRACE(name_of(u));
    // The padded name is searched, so a name that merely begins another, as UNIT 1 does UNIT 10,
    // doesn't match the longer one's line.
    size_t at = printed.find(records::field_text(u.UNITNAME));
    ASSERT_NE(at, std::string::npos);
    size_t eol = printed.find("\r\n", at);
    std::string line = printed.substr(at, eol - at);
    EXPECT_NE(line.find(u.PRINTTAG == 'Y' ? "YES" : "NO"), std::string::npos) << line;
  }
}

TEST(DemoBooks, TheBookkeepingReportSumsEveryUnitAndPrintsEachOne) {
  DemoBooks h;
  h.past_title().choose(2).keys.type("1").enter();
  h.run();
  double rent = 0;
  for (const auto& u : app::demo_units()) rent += u.amount[records::kRentIncome];
  // Ties the sample to the literal in the next check; a change to the sample rents has to change
  // both.
  ASSERT_EQ(rent, 50300.0);  // the sample's year of rents
  EXPECT_NE(h.printer.bytes().find("RENTAL INCOME                                       50,300.00"), std::string::npos)
      << h.printer.bytes();

  for (const auto& u : app::demo_units()) {
    SCOPED_TRACE(name_of(u));
    // Fresh books for each unit, so a name found in the printout comes from this unit's run and
    // not from an earlier one.
    DemoBooks one;
    one.past_title().choose(1).keys.type("V").type(name_of(u)).enter().type("Y").type("Y").type("1").enter();
    one.run();
    EXPECT_NE(one.printer.bytes().find(records::field_text(u.UNITNAME)), std::string::npos);
  }
}

// ---- The erase's copy ----

struct EraseRig : Harness {
  // One record of 401 R bytes is enough, since these tests compare the file only as bytes. The
  // hook captures this, so a rig must not be copied or moved.
  EraseRig() {
    fs.put(records::kRentFile, std::string(records::kRecordLength, 'R'));
    fs.put(records::kCountFile, " 1 \r\n");
    program.keep_erased_copy = [this](std::string& /*kept_in*/, std::string& said) {
      ++copies;
      // The copy is made before anything is touched.
      seen_rent = file(records::kRentFile);
      said = why;
      // An empty why means the copy succeeded; any other text makes it fail with that text as the
      // reason.
      return why.empty();
    };
  }
  int copies = 0;
  // RENT.XD as it stood when the hook was called; had the erase emptied it first, this would be
  // empty too.
  std::string seen_rent;
  std::string why;  // what the copy answers
};

TEST(EraseCopy, IsMadeAfterYesBeforeTheFilesAreTouched) {
  EraseRig h;
  h.past_title().choose(5).keys.type("Y").enter();
  h.run();
  EXPECT_EQ(h.copies, 1);
  EXPECT_EQ(h.seen_rent, std::string(records::kRecordLength, 'R'));
  EXPECT_EQ(h.file(records::kCountFile), " 0 \r\n");
  EXPECT_EQ(h.file(records::kRentFile), "");
}

TEST(EraseCopy, IsNotMadeWhenTheAnswerIsNo) {
  EraseRig h;
  h.past_title().choose(5).keys.type("N").enter();
  h.run();
  EXPECT_EQ(h.copies, 0);
  EXPECT_EQ(h.file(records::kCountFile), " 1 \r\n");
}

TEST(EraseCopy, AFailedCopyStopsTheEraseAndSaysWhy) {
  EraseRig h;
  h.why = "/home/lee/.local/share/proplex/erased: No space left on device";
  h.past_title().choose(5).keys.type("y").enter();
  h.run();
  EXPECT_EQ(h.copies, 1);
  EXPECT_EQ(h.text(15, 22, 36), "NO COPY OF YOUR FILES COULD BE KEPT.");
  EXPECT_EQ(h.text(16, 22, 19), "NOTHING WAS ERASED.");
  // The message is exactly 62 characters long, so this shows that it appears whole, from column 1.
  EXPECT_EQ(h.text(17, 1, 62), h.why);
  EXPECT_EQ(h.text(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
  EXPECT_EQ(h.text(15, 35, 17).find("CLEARING"), std::string::npos);
  EXPECT_EQ(h.file(records::kCountFile), " 1 \r\n");
  EXPECT_EQ(h.file(records::kRentFile), std::string(records::kRecordLength, 'R'));

  // A key, and the main menu follows with the books as they were.
  EraseRig again;
  // A new rig, because the first one's run ended at the message; here the extra x is the key that
  // leaves it.
  again.why = "no room";
  again.past_title().choose(5).keys.type("Y").enter().type("x");
  again.run();
  EXPECT_EQ(again.text(20, 15, 26), "Please Enter Your Choice: ");
  EXPECT_EQ(again.file(records::kCountFile), " 1 \r\n");
}

}  // namespace
