// The erase of main menu item 5 and the missing-data-file handler, driven
// through the whole program: the screens, the answers, the sound, and the
// bytes of RENT.XD and PXMAXREC.XD afterwards.
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "records/records.h"

namespace {

using testing_support::bytes_of;
using testing_support::Harness;

// Units by name, each with a monthly rent so that no record is all zero bytes.
std::vector<records::RENTREC> units(const std::vector<std::string>& names) {
  // The records depend on the names alone, so a second call with the same list gives the bytes a
  // test expects to find in RENT.XD after a run.
  std::vector<records::RENTREC> out;
  for (const auto& name : names) {
    out.push_back(testing_support::named_unit(name));
    out.back().MONTHLYRENT() = 725.5;
  }
  return out;
}

// Looks only at the prompt, 26 characters with its closing blank, and not at the rest of the menu.
bool at_main_menu(Harness& h) { return h.text(20, 15, 26) == "Please Enter Your Choice: "; }


// How many times sound effect 6 (659, 523, 659, 523 Hz) played.
int effect6_passes(Harness& h) {
  std::vector<int> t = pc::testing::tones(h.machine);
  int passes = 0;
  // Written as i + 4 <= size because size - 4 would wrap to a huge number when fewer than four
  // tones were played.
  for (size_t i = 0; i + 4 <= t.size(); ++i)
    if (t[i] == 659 && t[i + 1] == 523 && t[i + 2] == 659 && t[i + 3] == 523) ++passes;
  return passes;
}

const std::vector<std::string> kTen = {"ASH 1", "OAK 2", "ELM 3", "PINE 4", "BIRCH 5",
                                       "FIR 6", "YEW 7", "BAY 8", "IVY 9", "ELDER 10"};

// No Enter follows the answer, so the script runs out with the question still on the screen and
// the files not yet touched.
TEST(Erase, TheQuestionAndTheTypedAnswer) {
  Harness h;
  h.put_database(units(kTen));
  h.past_title().choose(5).keys.type(" y");
  EXPECT_EQ(h.run(), std::nullopt);  // still typing the answer
  // 21 blanks, 37 characters and 22 blanks make the full 80 columns, so this also proves that
  // nothing of the menu is left on the row.
  EXPECT_EQ(h.row(12), std::string(21, ' ') + "THIS WILL CLEAR YOUR ENTIRE DATABASE!" + std::string(22, ' '));
  EXPECT_EQ(h.text(13, 22, 32), "          ARE YOU SURE? (Y/N) y ");
  EXPECT_EQ(h.row(11), std::string(80, ' '));
  EXPECT_EQ(h.attr(12, 22), 7);
  EXPECT_EQ(h.file(records::kCountFile), " 10 \r\n");
}

// Case and blanks around the answer do not matter, but what remains must be exactly Y: "YES" and
// an empty answer both keep the books.
TEST(Erase, AnswersThenTheMainMenu) {
  struct Case {
    const char* answer;
    bool erases;
  } cases[] = {{"Y", true}, {"y", true}, {" Y ", true}, {"YES", false}, {"", false}, {"N", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer '") + c.answer + "'");
    Harness h;
    h.put_database(units(kTen));
    h.past_title().choose(5).keys.type(c.answer).enter();
    EXPECT_EQ(h.run(), std::nullopt);
    EXPECT_TRUE(at_main_menu(h));
    if (c.erases) {
      // The bytes are " 0 " with CR and LF, the same form as the " 10 " line before the erase.
      EXPECT_EQ(h.file(records::kCountFile), std::string("\x20\x30\x20\x0D\x0A"));
      EXPECT_EQ(h.file(records::kRentFile), "");  // not ten zero records
    } else {
      EXPECT_EQ(h.file(records::kCountFile), " 10 \r\n");
      EXPECT_EQ(h.file(records::kRentFile), bytes_of(units(kTen)));
    }
    // Both files must still exist after an erase, RENT.XD with a length of zero, and the next line
    // checks that neither was left open.
    EXPECT_EQ(h.fs.names(), (std::vector<std::string>{records::kCountFile, records::kRentFile}));
    EXPECT_EQ(h.fs.open_count(), 0u);
  }
}

// Starts in an empty folder, so the erase itself has to make the files that the add then uses. The
// 36 Enters carry the add through to its end with the fields left blank. One record is 401 bytes,
// so the size shows that exactly one was written.
TEST(Erase, FromNothingThenAnAdd) {
  Harness h;
  auto& k = h.past_title().choose(5).keys.type("Y").enter();
  k.type("1").enter().type("A");
  for (int i = 0; i < 36; ++i) k.enter();
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.file(records::kRentFile).size(), 401u);
  EXPECT_EQ(h.file(records::kCountFile), std::string("\x20\x31\x20\x0D\x0A"));
}

// Files the erase cannot write say so in the handler's place, whatever
// handler is in force, and the main menu follows; nothing is changed.
TEST(Erase, FilesItCannotWriteSayWhyAndChangeNothing) {
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> setup;
    const char* what;
  } cases[] = {
      {"RENT.XD a folder", [](pc::MemoryFileSystem& fs) { fs.remove(records::kRentFile); fs.make_dir(records::kRentFile); },
       "RENT.XD IS A FOLDER, NOT A FILE"},
      {"PXMAXREC.XD read-only", [](pc::MemoryFileSystem& fs) { fs.set_read_only(records::kCountFile, true); },
       "PXMAXREC.XD IS READ-ONLY"},
      {"the folder read-only", [](pc::MemoryFileSystem& fs) { fs.set_folder_read_only(true); },
       "THE FOLDER OF YOUR FILES IS READ-ONLY"},
  };
  for (const auto& c : cases) {
    // With after_entry the program first goes into data entry and leaves it with E, so the erase
    // is tried with a different past behind it. With key a key ends the message; without it the
    // script runs out while the message is up.
    for (bool after_entry : {false, true}) {
      for (bool key : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + (after_entry ? ", after data entry" : ", first thing") +
                     (key ? ", then a key" : ""));
        Harness h;
        h.put_database(units(kTen));
        // Taken before setup, which may remove RENT.XD, so that the comparison at the end is with
        // the untouched books.
        const std::string rent = h.file(records::kRentFile), count = h.file(records::kCountFile);
        c.setup(h.fs);
        h.past_title();
        if (after_entry) h.choose(1).keys.type("E");
        // The pause gives the sound time for the two passes expected below; with no key waiting,
        // the message repeats it.
        h.choose(5).keys.type("Y").enter().pause_ms(500);
        if (key) h.keys.type("x");
        EXPECT_EQ(h.run(), std::nullopt);
        if (key) {
          EXPECT_TRUE(at_main_menu(h));
        } else {
          EXPECT_EQ(h.text(15, 35, 46), pc::testing::padded(c.what, 46));
          EXPECT_EQ(h.text(16, 35, 46), pc::testing::padded("NOTHING WAS CHANGED", 46));
          EXPECT_EQ(h.text(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
          EXPECT_GE(effect6_passes(h), 2);
        }
        EXPECT_EQ(h.file(records::kCountFile), count);
        // In the folder case there is no RENT.XD file to compare, and names() lists only files, so
        // the count file stands alone.
        if (h.fs.stat(records::kRentFile).is_dir) {
          EXPECT_EQ(h.fs.names(), std::vector<std::string>{records::kCountFile});
        } else {
          EXPECT_EQ(h.file(records::kRentFile), rent);
          EXPECT_EQ(h.fs.names(), (std::vector<std::string>{records::kCountFile, records::kRentFile}));
        }
      }
    }
  }
}

// RENT.XD is there without its count file, which is enough to bring up the handler. The q is
// already waiting when the handler starts, so the sound is played through once and not repeated.
// The handler must not make the count file itself.
TEST(MissingDataFileHandler, AKeyTypedAheadEndsItAfterOnePass) {
  Harness h;
  h.fs.put(records::kRentFile, bytes_of(units(kTen)));
  h.past_title().choose(1).keys.type("V").type("OAK 2").enter().ahead_text("q");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_TRUE(at_main_menu(h));
  EXPECT_EQ(effect6_passes(h), 1);
  EXPECT_FALSE(h.fs.has(records::kCountFile));
}

TEST(MissingDataFileHandler, RepeatsUntilAKeyThenTheMainMenu) {
  // A folder without books: no units that a repair could keep.
  Harness h;
  h.past_title().choose(1).keys.type("V").type("OAK 2").enter().pause_ms(2500);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.text(15, 35, 24), "DATA FILE NOT FOUND     ");
  EXPECT_EQ(h.text(16, 35, 30), "PERFORM AN ERASE ON YOUR FILES");
  EXPECT_EQ(h.text(18, 35, 26), "HIT ANY KEY TO CONTINUE...");
  // Kept as the measure for the second run, which pauses just as long before its key and so must
  // play at least as many passes.
  int waiting = effect6_passes(h);
  EXPECT_GE(waiting, 5);

  Harness k;
  k.fs.put(records::kRentFile, bytes_of(units(kTen)));
  // The same wait as above, but now ended by a key and with units in RENT.XD, which must come
  // through byte for byte.
  k.past_title().choose(1).keys.type("V").type("OAK 2").enter().pause_ms(2500).type("q");
  EXPECT_EQ(k.run(), std::nullopt);
  EXPECT_TRUE(at_main_menu(k));
  EXPECT_GE(effect6_passes(k), waiting);
  EXPECT_EQ(k.file(records::kRentFile), bytes_of(units(kTen)));
  EXPECT_EQ(k.fs.open_count(), 0u);
}

}  // namespace
