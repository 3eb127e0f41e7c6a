// Books the program meets in a bad way, driven through the whole program on
// the in-memory disk: count files that are no count, a RENT.XD shorter than
// its count or cut inside a record, data files that are no files or may not
// be read or written, and a disk that fails or is full in the middle of an
// update. Each row: what the user sees, and the files byte for byte.
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "records/journal.h"
#include "records/records.h"
#include "support/harness.h"

namespace {

using records::RENTREC;
using testing_support::bytes_of;
using testing_support::Harness;

constexpr const char* kNotFound = "DATA FILE NOT FOUND     ";
constexpr const char* kPerformErase = "PERFORM AN ERASE ON YOUR FILES";
constexpr const char* kNothingChanged = "NOTHING WAS CHANGED";

// Units "UNIT 1" to "UNIT n", each with 725.50 of other income.
std::vector<RENTREC> units(int n) {
  std::vector<RENTREC> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back(testing_support::named_unit("UNIT " + std::to_string(i)));
    out.back().OTHERINCOME() = 725.5;
  }
  return out;
}

bool at_main_menu(Harness& h) { return h.text(20, 15, 26) == "Please Enter Your Choice: "; }
bool at_question(Harness& h) { return h.text(23, 25, 33) == "IS THIS THE CORRECT RECORD? (Y/N)"; }

// The handler's two lines, as wide as the room they have from column 35.
std::string shown(Harness& h) { return h.text(15, 35, 46) + "|" + h.text(16, 35, 46); }
std::string lines(const std::string& what, const std::string& then) {
  return pc::testing::padded(what, 46) + "|" + pc::testing::padded(then, 46);
}

pc::Headless& enters(pc::Headless& k, int n) {
  for (int i = 0; i < n; ++i) k.enter();
  return k;
}

// The commands, from the main menu, as far as the moment a file is touched.
using Script = std::function<void(pc::Headless&)>;
const Script kView = [](pc::Headless& k) { k.type("1").enter().type("V").type("UNIT 2").enter(); };
const Script kAdd = [](pc::Headless& k) { enters(k.type("1").enter().type("A"), 36); };
const Script kChange = [](pc::Headless& k) { enters(k.type("1").enter().type("C").type("UNIT 2").enter().type("Y"), 36); };
const Script kDelete = [](pc::Headless& k) { k.type("1").enter().type("D").type("UNIT 2").enter().type("Y"); };
// After a search that names the missing-data-file handler, as the erase meets it.
const Script kErase = [](pc::Headless& k) {
  k.type("1").enter().type("V").type("NOWHERE").enter().type("x").type("E").type("5").enter().type("Y").enter();
};
// Only the command's key: what may not be written is said before the form.
const Script kAddKey = [](pc::Headless& k) { k.type("1").enter().type("A"); };
const Script kChangeKey = [](pc::Headless& k) { k.type("1").enter().type("C"); };
const Script kDeleteKey = [](pc::Headless& k) { k.type("1").enter().type("D"); };

// The twelve units stay: the handler offers the repair, never the erase.
TEST(BadFiles, CountTextsThatAreNoCountOfferTheRepair) {
  struct Case {
    const char* label;
    std::string count;
    bool reads;  // as 12
  } cases[] = {
      {"empty", "", false},
      {"a line end", "\n", false},
      {"digits then letters", "12abc", false},
      {"a blank before", " 12", true},
      {"a plus sign", "+12", true},
      {"negative", "-1", false},
      {"beyond 16 bits", "99999999999", false},
      {"NUL bytes", std::string(6, '\0'), false},
      {"NUL bytes before", std::string("\0 12 \r\n", 7), false},
      {"NUL bytes after the line", std::string(" 12 \r\n\0\0", 8), true},
      {"two lines", " 12 \r\n 13 \r\n", true},
  };
  for (const auto& c : cases) {
    for (const Script* s : {&kView, &kAdd}) {
      SCOPED_TRACE(std::string(c.label) + (s == &kView ? ", view" : ", add"));
      Harness h;
      h.put_database(units(12));
      h.fs.put(records::kCountFile, c.count);
      h.past_title();
      // An add that cannot read the count says so before its fields.
      (s == &kAdd && !c.reads ? kAddKey : *s)(h.keys);
      EXPECT_EQ(h.run(), std::nullopt);
      if (!c.reads) {
        EXPECT_EQ(shown(h), lines("COUNT FILE DAMAGED; RENT.XD HOLDS 12 UNITS", "TO KEEP THEM: EXIT, RUN proplex --repair"));
        EXPECT_EQ(h.file(records::kCountFile), c.count);
        EXPECT_EQ(h.file(records::kRentFile), bytes_of(units(12)));
        EXPECT_EQ(h.fs.open_count(), 0u);
      } else if (s == &kView) {
        EXPECT_TRUE(at_question(h));
        EXPECT_EQ(h.text(3, 65, 10), "RECORD  2 ");
      } else {
        EXPECT_EQ(h.file(records::kCountFile), " 13 \r\n");
        EXPECT_EQ(h.file(records::kRentFile).size(), 13u * records::kRecordLength);
        EXPECT_EQ(h.fs.open_count(), 0u);
      }
    }
  }
}

// The erase is advised only where it loses nothing: no units in RENT.XD.
TEST(BadFiles, ACountFileDamagedOrMissingAdvisesTheEraseOnlyWithoutUnits) {
  const std::string zeros(records::kRecordLength, '\0');
  struct Case {
    const char* label;
    const char* count;  // null: no count file
    std::string rent;   // "-": no RENT.XD
    std::string what, then;
    std::function<void(pc::MemoryFileSystem&)> harm = {};  // done to RENT.XD after
  } cases[] = {
      {"damaged, no RENT.XD", "3.7", "-", kNotFound, kPerformErase},
      {"damaged, RENT.XD empty", "1e3", "", kNotFound, kPerformErase},
      {"damaged, only zero records", "-5", zeros + zeros, kNotFound, kPerformErase},
      {"damaged, a record cut short", "40000", bytes_of(units(1)).substr(0, 200), kNotFound, kPerformErase},
      {"missing, two units and a zero record", nullptr, bytes_of(units(2)) + zeros,
       "COUNT FILE MISSING; RENT.XD HOLDS 2 UNITS", "TO KEEP THEM: EXIT, RUN proplex --repair"},
      {"damaged, a zero record between units", "12abc", bytes_of(units(1)) + zeros + bytes_of(units(1)),
       "COUNT FILE DAMAGED; RENT.XD HOLDS 3 UNITS", "TO KEEP THEM: EXIT, RUN proplex --repair"},
      {"damaged, one unit", "-1", bytes_of(units(1)), "COUNT FILE DAMAGED; RENT.XD HOLDS 1 UNIT",
       "TO KEEP THEM: EXIT, RUN proplex --repair"},
      // Units that cannot be counted may be there: what is wrong is said, never the erase.
      {"damaged, RENT.XD may not be read", "12abc", bytes_of(units(2)), "RENT.XD MAY NOT BE READ", kNothingChanged,
       [](pc::MemoryFileSystem& fs) { fs.set_unreadable(records::kRentFile, true); }},
      {"missing, RENT.XD cannot be read to its end", nullptr, bytes_of(units(2)), "DISK ERROR ON RENT.XD",
       "INPUT/OUTPUT ERROR",
       [](pc::MemoryFileSystem& fs) { fs.bad_spot(records::kRentFile, records::kRecordLength + 7, EIO); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    if (c.count) h.fs.put(records::kCountFile, c.count);
    if (c.rent != "-") h.fs.put(records::kRentFile, c.rent);
    if (c.harm) c.harm(h.fs);
    h.past_title();
    kView(h.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_EQ(shown(h), lines(c.what, c.then));
    EXPECT_EQ(h.fs.has(records::kCountFile), c.count != nullptr);
  }
}

// Records past the end of RENT.XD read as zero bytes: the books work, and
// an update writes whole records where they belong.
TEST(BadFiles, ARentFileShorterThanItsCountOrCutInARecord) {
  const std::string three = bytes_of(units(3));
  const std::string zeros(records::kRecordLength, '\0');
  struct Case {
    const char* label;
    std::string rent;
    int count;
    Script keys;
    std::function<void(Harness&)> check;
  } cases[] = {
      {"two records short, entries report", three, 5, [](pc::Headless& k) { k.type("3").enter().type("Y").enter(); },
       [](Harness& h) {
         const std::string& out = h.printer.bytes();
         size_t yes = 0, no = 0;
         for (size_t at = 0; (at = out.find(" YES\r\n", at)) != std::string::npos; ++at) ++yes;
         for (size_t at = 0; (at = out.find(" NO\r\n", at)) != std::string::npos; ++at) ++no;
         EXPECT_EQ(yes, 3u);
         EXPECT_EQ(no, 2u);
         EXPECT_TRUE(at_main_menu(h));
       }},
      {"two records short, bookkeeping report", three, 5, [](pc::Headless& k) { k.type("2").enter().type("1").enter(); },
       [](Harness& h) {
         EXPECT_NE(h.printer.bytes().find("OTHER INCOME"), std::string::npos);
         EXPECT_NE(h.printer.bytes().find("2,176.50\r\n"), std::string::npos);
       }},
      {"two records short, add", three, 5, kAdd,
       [&](Harness& h) {
         EXPECT_EQ(h.file(records::kCountFile), " 6 \r\n");
         EXPECT_EQ(h.file(records::kRentFile).substr(0, 5 * 401), three + zeros + zeros);
         EXPECT_EQ(h.record_in(6).UNITNAME, testing_support::named_unit("XXX").UNITNAME);
       }},
      {"two records short, delete", three, 5, [](pc::Headless& k) {
         k.type("1").enter().type("D").type("UNIT 1").enter().type("Y");
       },
       [&](Harness& h) {
         EXPECT_EQ(h.file(records::kCountFile), " 4 \r\n");
         EXPECT_EQ(h.file(records::kRentFile), three.substr(401) + zeros + zeros + zeros);
       }},
      {"cut inside record 3, view", three.substr(0, 802 + 200), 3, [](pc::Headless& k) {
         k.type("1").enter().type("V").type("UNIT 3").enter();
       },
       [](Harness& h) {
         EXPECT_TRUE(at_question(h));
         EXPECT_EQ(h.text(10, 25, 5), "725.5");  // other income lies in the part that is there
       }},
      {"cut inside record 3, add", three.substr(0, 802 + 200), 3, kAdd,
       [&](Harness& h) {
         EXPECT_EQ(h.file(records::kCountFile), " 4 \r\n");
         EXPECT_EQ(h.file(records::kRentFile).size(), 4u * 401);
         EXPECT_EQ(h.file(records::kRentFile).substr(0, 1203), three.substr(0, 1002) + std::string(201, '\0'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.fs.put(records::kRentFile, c.rent);
    h.fs.put(records::kCountFile, testing_support::count_line(c.count));
    h.past_title();
    c.keys(h.keys);
    EXPECT_EQ(h.run(), std::nullopt);
    c.check(h);
  }
}

// Books that are there but cannot be used say what is wrong, never the
// erase; an add, change or delete says so before anything is typed, an
// erase before anything is kept or cleared.
TEST(BadFiles, BooksThatAreThereButCannotBeUsedSayWhy) {
  using Fs = pc::MemoryFileSystem;
  struct Case {
    const char* label;
    std::function<void(Fs&)> setup;
    std::vector<const Script*> scripts;
    const char* what;
  } cases[] = {
      {"PXMAXREC.XD a folder", [](Fs& fs) { fs.remove(records::kCountFile); fs.make_dir(records::kCountFile); },
       {&kView, &kAddKey, &kErase}, "PXMAXREC.XD IS A FOLDER, NOT A FILE"},
      {"RENT.XD a device", [](Fs& fs) { fs.remove(records::kRentFile); fs.make_special(records::kRentFile); },
       {&kView, &kDeleteKey, &kErase}, "RENT.XD IS NOT AN ORDINARY FILE"},
      {"PXMAXREC.XD a link to nothing",
       [](Fs& fs) { fs.remove(records::kCountFile); fs.make_dangling_link(records::kCountFile); },
       {&kView, &kAddKey, &kChangeKey}, "PXMAXREC.XD LINKS TO A FILE NOT THERE"},
      {"PXMAXREC.XD unreadable", [](Fs& fs) { fs.set_unreadable(records::kCountFile, true); },
       {&kView, &kAddKey, &kErase}, "PXMAXREC.XD MAY NOT BE READ"},
      {"RENT.XD unreadable", [](Fs& fs) { fs.set_unreadable(records::kRentFile, true); }, {&kView, &kDeleteKey},
       "RENT.XD MAY NOT BE READ"},
      {"RENT.XD read-only", [](Fs& fs) { fs.set_read_only(records::kRentFile, true); },
       {&kAddKey, &kChangeKey, &kDeleteKey, &kErase}, "RENT.XD IS READ-ONLY"},
      {"the folder read-only", [](Fs& fs) { fs.set_folder_read_only(true); }, {&kAddKey, &kChangeKey, &kDeleteKey, &kErase},
       "THE FOLDER OF YOUR FILES IS READ-ONLY"},
  };
  for (const auto& c : cases) {
    for (const Script* s : c.scripts) {
      const char* command = s == &kView ? "view" : s == &kAddKey ? "add" : s == &kChangeKey ? "change"
                                                 : s == &kDeleteKey ? "delete" : "erase";
      SCOPED_TRACE(std::string(c.label) + ", " + command);
      Harness h;
      h.put_database(units(3));
      c.setup(h.fs);
      const std::string rent = h.file(records::kRentFile), count = h.file(records::kCountFile);
      h.past_title();
      (*s)(h.keys);
      EXPECT_EQ(h.run(), std::nullopt);
      EXPECT_EQ(shown(h), lines(c.what, kNothingChanged));
      EXPECT_EQ(h.text(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
      EXPECT_EQ(h.file(records::kRentFile), rent);
      EXPECT_EQ(h.file(records::kCountFile), count);
      EXPECT_FALSE(h.fs.has(records::journal::kJournalNames[0]));
    }
  }
}

// Readable books that may not be written: a view, the F2 list and both
// reports work as on any books.
TEST(BadFiles, BooksThatMayOnlyBeReadAreViewedAndPrinted) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "the folder read-only" : "the files read-only");
    Harness h;
    h.put_database(units(3));
    if (folder) {
      h.fs.set_folder_read_only(true);
    } else {
      h.fs.set_read_only(records::kRentFile, true);
      h.fs.set_read_only(records::kCountFile, true);
    }
    h.past_title().choose(3).keys.type("Y").enter();
    h.choose(2).keys.type("1").enter();
    h.choose(1).keys.type("V").ext(pc::kScanF2).key(pc::ext_key(pc::kScanDown)).enter().enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_TRUE(at_question(h));
    EXPECT_EQ(h.text(3, 20, 6), "UNIT 2");
    EXPECT_NE(h.printer.bytes().find("UNIT 3                    ................................ YES"), std::string::npos);
    EXPECT_NE(h.printer.bytes().find("2,176.50\r\n"), std::string::npos);
    EXPECT_EQ(h.file(records::kRentFile), bytes_of(units(3)));
    EXPECT_EQ(h.fs.names(), (std::vector<std::string>{records::kCountFile, records::kRentFile}));
  }
}

// A disk that fails in the middle of an update, at every operation of it:
// the message says what, the second line tells the truth about the books.
TEST(BadFiles, AFullOrFailingDiskDuringAnUpdate) {
  struct Case {
    const char* label;
    int err;
    const char* what;    // unless it is a disk error
    const char* reason;  // of a disk error
  } errors[] = {
      {"disk full", ENOSPC, "THE DISK IS FULL", "NO SPACE LEFT ON DEVICE"},
      {"a read-only disk", EROFS, "YOUR FILES ARE ON A READ-ONLY DISK", "READ-ONLY FILE SYSTEM"},
      {"an I/O error", EIO, "DISK ERROR ON", "INPUT/OUTPUT ERROR"},
  };
  struct Command {
    const char* label;
    const Script* keys;
  } commands[] = {{"add", &kAdd}, {"change", &kChange}, {"delete", &kDelete}, {"erase", &kErase}};
  int rows = 0;
  for (const auto& e : errors) {
    for (const auto& c : commands) {
      // The operations that a clean run of the command takes.
      Harness clean;
      clean.put_database(units(3));
      clean.past_title();
      (*c.keys)(clean.keys);
      long start = 0;
      {
        Harness upto;
        upto.put_database(units(3));
        upto.past_title();
        EXPECT_EQ(upto.run(), std::nullopt);
        start = upto.fs.operations();
      }
      EXPECT_EQ(clean.run(), std::nullopt);
      const long total = clean.fs.operations();
      for (long n = start + 1; n <= total; ++n) {
        SCOPED_TRACE(std::string(e.label) + ", " + c.label + ", from operation " + std::to_string(n));
        Harness h;
        h.put_database(units(3));
        h.fs.fail_from(n, e.err);
        h.past_title();
        (*c.keys)(h.keys);
        EXPECT_EQ(h.run(), std::nullopt);
        // A fault met in the search ends there, and the keys meant for the update go elsewhere.
        if (h.text(18, 35, 26) != "HIT ANY KEY TO CONTINUE...") continue;
        ++rows;
        const bool left = h.fs.has(records::journal::kJournalNames[0]) || h.fs.has(records::journal::kJournalNames[1]);
        const std::string what = h.text(15, 35, 46), then = h.text(16, 35, 46);
        // What failed, or a disk error with the system's reason; never the erase.
        // An update that stands, its folder sync failing after it, is told as that.
        const bool made = what == pc::testing::padded("THE CHANGE WAS MADE AND STANDS", 46);
        if (made) {
          EXPECT_EQ(then, pc::testing::padded(std::string("BUT THE FOLDER SYNC FAILED: ") + e.reason, 46).substr(0, 46));
        } else if (what.rfind("DISK ERROR ON ", 0) == 0) {
          EXPECT_EQ(then, pc::testing::padded(e.reason, 46));
        } else {
          EXPECT_EQ(what, pc::testing::padded(e.what, 46));
          EXPECT_EQ(then, pc::testing::padded(left ? "YOUR FILES ARE SETTLED AT THE NEXT START" : kNothingChanged, 46));
        }
        // With the disk well again the books are as before, or (a delete or
        // erase, once decided) as after.
        h.fs.clear_faults();
        Harness next;
        next.put_database(units(3));
        for (const std::string& name : h.fs.names()) next.fs.put(name, h.file(name));
        next.past_title().choose(6).keys.enter();
        EXPECT_EQ(next.run(), 0);
        const std::string rent = next.file(records::kRentFile), count = next.file(records::kCountFile);
        const bool before = rent == bytes_of(units(3)) && count == " 3 \r\n";
        const std::string was = bytes_of(units(3)), record(401, '\0');
        bool after = false;
        if (c.keys == &kAdd) after = count == " 4 \r\n" && rent.size() == 4 * 401u && rent.substr(0, 1203) == was;
        if (c.keys == &kChange)  // fields left empty come back as XXX
          after = count == " 3 \r\n" && rent.size() == 1203u && rent.substr(0, 401) == was.substr(0, 401) &&
                  rent.substr(802) == was.substr(802) && rent.substr(426, 3) == "XXX";
        if (c.keys == &kDelete) after = rent == was.substr(0, 401) + was.substr(802) + record && count == " 2 \r\n";
        if (c.keys == &kErase) after = rent.empty() && count == " 0 \r\n";
        EXPECT_TRUE(before || after) << "count file: " << count;
        if (then == pc::testing::padded(kNothingChanged, 46)) {
          EXPECT_TRUE(before);
        }
        if (made) {
          EXPECT_TRUE(after);
        }
      }
    }
  }
  EXPECT_GT(rows, 12);
}

}  // namespace
