// Tests of what the arrears and the tax summary of the command line share:
// the month they go through and the year they are of, from the options and
// the clock; the books' names on paper and in a CSV; every folder's books
// added in the order given.
#include "app/commands/answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/books.h"
#include "support/temp_folder.h"

namespace app::commands {
namespace {

std::tm day(int year, int month, int mday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  t.tm_hour = 9;
  return t;
}

TEST(AnswersMonth, ThroughTheMonthGivenElseDecemberOfAClosedYearElseThisMonth) {
  struct Case {
    const char* through;
    const char* year;  // --year
    std::tm today;
    int status, month, books_year;
    const char* said;
  };
  const Case cases[] = {
      {"", "", day(2026, 3, 1), 0, 3, 2026, ""},  // the rent of March is due on its first
      {"", "", day(2026, 1, 31), 0, 1, 2026, ""},
      {"", "", day(2027, 12, 31), 0, 12, 2027, ""},
      {"", "2025", day(2026, 3, 1), 0, 12, 2025, ""},
      {"7", "2025", day(2026, 3, 1), 0, 7, 2025, ""},
      {"feb", "", day(2026, 11, 2), 0, 2, 2026, ""},
      {"OcT", "", day(2026, 1, 2), 0, 10, 2026, ""},
      {"09", "", day(2026, 1, 2), 0, 9, 2026, ""},
      {"13", "", day(2026, 1, 2), kBadUsage, 0, 2026,
       "proplex: option '--through' takes 1 to 12 or JAN to DEC, not '13'\nTry 'proplex --help'.\n"},
      {"march", "2025", day(2026, 1, 2), kBadUsage, 0, 2025,
       "proplex: option '--through' takes 1 to 12 or JAN to DEC, not 'march'\nTry 'proplex --help'.\n"},
      {"0", "", day(2026, 1, 2), kBadUsage, 0, 2026,
       "proplex: option '--through' takes 1 to 12 or JAN to DEC, not '0'\nTry 'proplex --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--through '") + c.through + "' --year '" + c.year + "'");
    host::Options o;
    o.through = c.through;
    o.year = c.year;
    pc::VirtualClock clock(c.today);
    int month = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(arrears_month(o, clock, month), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    if (c.status == 0) {
      EXPECT_EQ(month, c.month);
    }
    EXPECT_EQ(books_year(o, clock), c.books_year);
  }
}

void put_books(const std::filesystem::path& dir, const std::vector<records::RENTREC>& units) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / records::kRentFile, std::ios::binary) << testing_support::bytes_of(units);
  std::ofstream(dir / records::kCountFile, std::ios::binary) << testing_support::count_line(static_cast<int>(units.size()));
}

records::RENTREC rented(const std::string& name, double rent, double paid) {
  records::RENTREC r = testing_support::named_unit(name);
  r.MONTHLYRENT() = rent;
  r.MONTHRENT(1) = paid;
  r.amount[records::kRentIncome] = paid;
  return r;
}

// Each folder's units in the order of the folders, under its name: typed
// in a CSV, the folder's own on paper; the one folder no --data named by
// its own in both.
TEST(AnswersBooks, EveryFoldersBooksInTheOrderGivenUnderTheirNames) {
  testing_support::TempFolder tmp;
  put_books(tmp.path / "elm", {rented("E1", 100, 40), rented("E2", 0, 0)});
  put_books(tmp.path / "oak", {rented("O1", 300, 300)});
  const std::string elm = (tmp.path / "elm").string(), oak = (tmp.path / "oak").string();
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "oak first" : "elm first");
    std::vector<Folder> folders = {{elm, "./elm"}, {oak, "../x/oak"}};
    if (reversed) std::swap(folders[0], folders[1]);
    host::Options o;
    for (const Folder& f : folders) {
      o.data_dirs.push_back(f.path);
      o.data_dirs_typed.push_back(f.typed);
    }
    EXPECT_EQ(csv_names(o, folders), (std::vector<std::string>{folders[0].typed, folders[1].typed}));
    const std::vector<std::string> paper = paper_names(folders);
    EXPECT_EQ(paper, reversed ? (std::vector<std::string>{"oak", "elm"}) : (std::vector<std::string>{"elm", "oak"}));
    OpenedBooks opened;
    ASSERT_EQ(open_folders(o, folders, "cannot read", "read", opened), 0);
    reports::Arrears a(1);
    ASSERT_EQ(gather(opened, folders, paper, "cannot read", a), 0);
    EXPECT_EQ(a.books, paper);
    ASSERT_EQ(a.units.size(), 2u);
    EXPECT_EQ(records::field_text(a.units[0].UNITNAME).substr(0, 2), reversed ? "O1" : "E1");
    EXPECT_EQ(a.books[static_cast<size_t>(a.units[1].book)], reversed ? "elm" : "oak");
    EXPECT_EQ(a.behind, 1);
    EXPECT_EQ(a.total_owed, 60);
    EXPECT_EQ(a.no_rent, 1);
  }
  host::Options none;
  EXPECT_EQ(csv_names(none, {{elm, "."}}), std::vector<std::string>{"elm"});
}

}  // namespace
}  // namespace app::commands
