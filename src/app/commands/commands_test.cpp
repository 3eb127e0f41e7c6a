// The commands' table, and what the commands share: the folders of the
// books from the options, the books' label on paper, a folder bound or
// refused, and the books of several folders opened in order, one folder
// never twice; and the year's close by the date: the year under way only in
// December.
#include "app/commands/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "app/program.h"
#include "support/books.h"
#include "support/temp_folder.h"

namespace app::commands {
namespace {

using testing_support::TempFolder;

// Each action but an error has one command, and each command is found by its own.
TEST(CommandTable, EachActionRunsOneCommandOfTheTable) {
  std::set<host::Action> seen;
  for (const Command* c : command_table()) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(seen.insert(c->action).second);
    EXPECT_EQ(command_for(c->action), c);
    EXPECT_NE(c->run, nullptr);
  }
  for (host::Action a : {host::Action::kRun, host::Action::kDemo, host::Action::kExport, host::Action::kPrint,
                         host::Action::kCloseYear, host::Action::kRepair, host::Action::kImport,
                         host::Action::kHelp, host::Action::kVersion}) {
    EXPECT_EQ(seen.count(a), 1u) << static_cast<int>(a);
  }
  EXPECT_EQ(command_for(host::Action::kError), nullptr);
}

// The help names every exit status a command ends with, in order, and the
// statuses of a signal.
TEST(CommandTable, TheHelpListsEveryExitStatus) {
  std::string help = host::kHelpText;
  std::replace(help.begin(), help.end(), '\n', ' ');
  const size_t from = help.find("Exit status: ");
  ASSERT_NE(from, std::string::npos) << help;
  const std::string statuses = help.substr(from);
  std::vector<std::string> listed;
  const std::regex each("[:,] ([0-9]+|128\\+N) ");
  for (auto m = std::sregex_iterator(statuses.begin(), statuses.end(), each); m != std::sregex_iterator(); ++m)
    listed.push_back((*m)[1]);
  std::vector<std::string> want = {"0", "1"};
  for (int status : {kBadUsage, app::kStatusBooksInUse, app::kStatusForeignJournal}) want.push_back(std::to_string(status));
  want.push_back("128+N");
  EXPECT_EQ(listed, want) << statuses;
}

TEST(CommandFolders, TheFoldersOfTheBooksComeFromEachDataInOrderAndTheYear) {
  struct Case {
    const char* label;
    std::vector<std::string> dirs;  // each --data as a path
    std::string data_dir;           // the folder in use without --data
    std::string year;
    std::string want;  // each folder as path(typed)
  };
  const std::string here = std::filesystem::current_path().string();
  const Case cases[] = {
      {"the current folder", {}, "", "", here + "(.)"},
      {"the folder in use", {}, "/srv/books", "", "/srv/books(.)"},
      {"a closed year of it", {}, "/srv/books", "2025", "/srv/books/2025(./2025)"},
      {"each --data in order", {"/b", "/a"}, "/a", "", "/b(b) /a(a)"},
      {"and its closed year", {"/a", "/b"}, "/b", "2024", "/a/2024(a/2024) /b/2024(b/2024)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host::Options o;
    o.data_dir = c.data_dir;
    o.year = c.year;
    for (const std::string& d : c.dirs) {
      o.data_dirs.push_back(d);
      o.data_dirs_typed.push_back(d.substr(1));
    }
    std::string got;
    for (const Folder& f : folders_of(o)) got += (got.empty() ? "" : " ") + f.path + "(" + f.typed + ")";
    EXPECT_EQ(got, c.want);
  }
}

void put_books(const std::filesystem::path& dir, int units) {
  std::filesystem::create_directories(dir);
  std::vector<records::RENTREC> recs;
  for (int i = 0; i < units; ++i) recs.push_back(testing_support::named_unit("U" + std::to_string(i)));
  std::ofstream(dir / records::kRentFile, std::ios::binary) << testing_support::bytes_of(recs);
  std::ofstream(dir / records::kCountFile, std::ios::binary) << testing_support::count_line(units);
}

// Paper names the books by their folder; a closed year's by the books' and
// its year, but only inside books, where it is a closed year's folder.
TEST(CommandFolders, TheBooksLabelNamesAClosedYearWithItsBooks) {
  TempFolder tmp;
  put_books(tmp.path / "elm" / "2025", 1);
  put_books(tmp.path / "elm", 2);
  std::filesystem::create_directories(tmp.path / "loose" / "2025");
  const std::string root = tmp.path.string();
  const struct {
    std::string path, want;
    bool closed;  // a closed year's folder, which the import never changes
  } cases[] = {
      {root + "/elm", "elm", false},
      {root + "/elm/", "elm", false},
      {root + "/elm/2025", "elm 2025", true},
      {root + "/elm/./2025/", "elm 2025", true},
      {root + "/loose/2025", "2025", false},
      {"/", "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(books_label(c.path), c.want) << c.path;
    EXPECT_EQ(closed_year_folder(c.path), c.closed) << c.path;
  }
  EXPECT_EQ(books_label({{root + "/loose/2025", "x"}, {root + "/elm/2025", "y"}}), "2025, elm 2025");
}

// A folder that cannot be used is said with what named it, and the hint.
TEST(CommandFolders, AFolderThatCannotBeBoundIsSaidWithWhatNamedIt) {
  TempFolder tmp;
  const std::string gone = (tmp.path / "gone").string();
  const struct {
    std::string named_by, dir, want;
  } cases[] = {
      {"--data", gone, "proplex: option '--data' needs a folder that can be used: " + gone + ": No such file or directory"},
      {"--year", gone, "proplex: option '--year' needs a folder that can be used: " + gone + ": No such file or directory"},
      {"PROPLEX_DATA", gone, "proplex: PROPLEX_DATA names a folder that cannot be used: " + gone + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named_by);
    BoundFolder bound;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bind_folder(c.named_by, c.dir, bound));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want + "\nTry 'proplex --help'.\n");
  }
  BoundFolder here;
  ASSERT_TRUE(bind_folder("", "", here));
  EXPECT_EQ(here.path, std::filesystem::canonical(tmp.path).string());
}

// The books of several folders open in the order given, each with its own
// count; one folder under two names is refused before any is read.
TEST(CommandFolders, SeveralFoldersOpenInOrderAndOneFolderNeverTwice) {
  TempFolder tmp;
  put_books(tmp.path / "a", 2);
  put_books(tmp.path / "b", 5);
  const std::string a = (tmp.path / "a").string(), b = (tmp.path / "b").string();
  for (const auto& order : std::vector<std::vector<std::string>>{{a, b}, {b, a}}) {
    std::vector<Folder> folders;
    for (const std::string& f : order) folders.push_back({f, f.substr(f.size() - 1)});
    OpenedBooks opened;
    ASSERT_EQ(open_folders(host::Options{}, folders, "cannot read", "read", opened), 0);
    ASSERT_EQ(opened.readers.size(), 2u);
    EXPECT_EQ(opened.readers[0]->count(), order[0] == a ? 2 : 5);
    EXPECT_EQ(opened.readers[1]->count(), order[1] == a ? 2 : 5);
  }
  OpenedBooks twice;
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_folders(host::Options{}, {{a, "a"}, {b, "b"}, {a + "/.", "a/."}}, "cannot read", "read", twice),
            kBadUsage);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "proplex: 'a' and 'a/.' name the same folder, whose books would count twice: give it once\n");
  EXPECT_TRUE(twice.readers.empty());
}

// On a clock set to each date: the year to come and the year under way are
// refused before December, with --yes or not, and nothing is made; the year
// that ended, and in December the year under way, close.
TEST(CloseYearByDate, TheYearUnderWayClosesOnlyInDecember) {
  struct Case {
    const char* label;
    int month, day;  // of 2027
    std::string year;
    int status;
    std::string said;  // on standard error; empty: closed
  };
  const std::string refused = "proplex: cannot close 2027: it has not ended (today is ";
  const std::string ended = "); the year that ended is 2026; nothing was changed\n";
  const Case cases[] = {
      {"January: the year under way", 1, 3, "2027", 1, refused + "2027-01-03" + ended},
      {"November's last day", 11, 30, "2027", 1, refused + "2027-11-30" + ended},
      {"December's first day", 12, 1, "2027", 0, ""},
      {"January: the year that ended", 1, 3, "2026", 0, ""},
      {"January: a year to come", 1, 3, "2028",
       1, "proplex: cannot close 2028: it has not begun (this is 2027); nothing was changed\n"},
  };
  for (const Case& c : cases) {
    for (bool yes : {true, false}) {
      if (c.status == 0 && !yes) continue;  // without --yes a close needs a terminal to ask on
      SCOPED_TRACE(std::string(c.label) + (yes ? ", --yes" : ""));
      TempFolder tmp;
      put_books(tmp.path, 2);
      std::tm today{};
      today.tm_year = 2027 - 1900;
      today.tm_mon = c.month - 1;
      today.tm_mday = c.day;
      today.tm_hour = 9;
      pc::VirtualClock clock(today);
      host::Options o;
      o.data_dir = tmp.path.string();
      o.data_named_by = "--data";
      o.close_year = c.year;
      o.yes = yes;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      EXPECT_EQ(close_year(o, clock), c.status);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
      const std::string kept = std::filesystem::canonical(tmp.path).string() + "/" + c.year;
      EXPECT_EQ(std::filesystem::exists(kept + "/" + records::kRentFile), c.status == 0);
      if (c.status == 0) {
        EXPECT_EQ(out, "proplex: " + c.year + " closed: its books are kept, read-only, in " + kept +
                           "; every amount but the monthly rent is now 0\n");
        std::filesystem::permissions(kept, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
      } else {
        EXPECT_EQ(out, "");
        EXPECT_FALSE(std::filesystem::exists(kept));
      }
    }
  }
}

}  // namespace
}  // namespace app::commands
