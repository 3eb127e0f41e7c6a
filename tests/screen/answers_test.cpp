// The arrears, the tax summary and one folder's bookkeeping report from
// books on the real disk, in both orders of the folders: the same answers
// as from the memory disk, and the same text on every destination, the line
// naming the books included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "app/books_view.h"
#include "app/print_books.h"
#include "app/report_forms.h"
#include "host/disk/posix_fs.h"
#include "host/printing/print_text.h"
#include "host/printing/printers.h"
#include "pc/clock.h"
#include "records/records.h"
#include "support/books.h"
#include "support/host_rig.h"
#include "support/temp_folder.h"

namespace {

using records::RENTREC;
namespace fs = std::filesystem;

// The name serves both as the directory on disk and as the name the reports print for the books.
struct Folder {
  std::string name;
  std::vector<RENTREC> units;
};

// ELM 1 has no rent in April, so its income is 11 x 650 = 7150. OAK 2 uses 0.1 and 0.2, which
// binary doubles cannot hold exactly, and SHED has other income but no rent.
std::vector<Folder> two_folders() {
  RENTREC elm = testing_support::named_unit("ELM 1");
  elm.MONTHLYRENT() = 650;
  for (int m = 1; m <= 12; ++m) elm.MONTHRENT(m) = m == 4 ? 0 : 650;
  elm.RENTINCOME() = 7150;
  elm.amount[records::kRepairs] = 120.4;
  RENTREC oak = testing_support::named_unit("OAK 2");
  oak.MONTHLYRENT() = 0.1;
  for (int m = 1; m <= 12; ++m) oak.MONTHRENT(m) = 0.1;
  oak.RENTINCOME() = 1.2;
  oak.amount[records::kUtilities] = 0.2;
  RENTREC shed = testing_support::named_unit("SHED");
  shed.OTHERINCOME() = 25;
  return {{"north", {elm, shed}}, {"south", {oak}}};
}

// Both answers from each folder's books, read through its own disk.
struct Answers {
  reports::Arrears arrears{4};
  reports::TaxSummary tax;
};

// Adds to what a already holds, so one call per folder gathers them all, in the order of the
// calls. A failed ASSERT leaves only this function; the calling test goes on.
void read_into(pc::FileSystem& disk, const std::string& name, Answers& a) {
  app::BooksReader books(disk);
  std::string error;
  ASSERT_TRUE(books.open("print", error)) << error;
  ASSERT_TRUE(app::add_books(books, name, a.arrears, error)) << error;
  ASSERT_TRUE(app::add_books(books, name, a.tax, error)) << error;
}

// Joins both CSV texts, arrears first, so that a single comparison covers the two.
std::string csv_of(const Answers& a) {
  std::string out;
  auto sink = [&out](std::string_view piece) {
    out += piece;
    return true;
  };
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(app::write_arrears_csv(a.arrears, 2026, sink));
  EXPECT_TRUE(app::write_tax_summary_csv(a.tax, sink));
  return out;
}

// Both reports on paper to printer.
void print_both(pc::Printer& printer, const Answers& a) {
  // Each call has a new clock, so every destination is printed from the same starting state.
  pc::VirtualClock clock;
  std::string error;
  EXPECT_TRUE(app::print_arrears(clock, printer, a.arrears, 2026, error)) << error;
  EXPECT_TRUE(app::print_tax_summary(clock, printer, a.tax, 2026, error)) << error;
}

// The text of the PDFs in dir, footers (which say when) left out, by name.
std::string pdf_text(const std::string& dir, std::vector<std::string>& names) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  // directory_iterator gives no fixed order; sorting puts the arrears file before the tax summary,
  // as the test's checks by index expect.
  std::sort(files.begin(), files.end());
  std::string out;
  for (const fs::path& f : files) {
    names.push_back(f.filename().string());
    // Needs pdftotext on the machine. Its error output is discarded, so a failure there shows up
    // as missing text.
    const std::string text = testing_support::command_output("pdftotext -layout '" + f.string() + "' - 2>/dev/null");
    // The dot does not match a line end, so each footer is replaced within its own line.
    out += std::regex_replace(text, std::regex(".* - printed .*page [0-9]+ of [0-9]+"), "FOOTER");
  }
  return out;
}

TEST(AnswersOnTheRealDisk, TheAnswersOfTheMemoryDiskOnEveryDestination) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "south first" : "north first");
    std::vector<Folder> folders = two_folders();
    if (reversed) std::reverse(folders.begin(), folders.end());
    testing_support::TempFolder top;
    Answers on_disk, in_memory;
    for (const Folder& f : folders) {
      fs::create_directory(top.path / f.name);
      // The temporary stream is closed at the end of the statement, so the file is complete before
      // the books are read.
      std::ofstream(top.path / f.name / records::kRentFile, std::ios::binary) << testing_support::bytes_of(f.units);
      std::ofstream(top.path / f.name / records::kCountFile, std::ios::binary)
          << testing_support::count_line(static_cast<int>(f.units.size()));
      // PosixFileSystem is given no path here; the books are found through the working directory,
      // which belongs to the whole process.
      fs::current_path(top.path / f.name);
      host::PosixFileSystem disk;
      read_into(disk, f.name, on_disk);
      pc::MemoryFileSystem memory;
      testing_support::put_database(memory, f.units);
      // The same units through the memory disk, in the same folder order, give the answers to
      // compare with.
      read_into(memory, f.name, in_memory);
    }
    fs::current_path(top.path);
    const std::string csv = csv_of(on_disk);
    EXPECT_EQ(csv, csv_of(in_memory));
    const std::string first_row = reversed ? "south,OAK 2," : "north,ELM 1,";
    // The first line end closes the heading line, so the first folder's first unit must begin
    // right behind it.
    EXPECT_EQ(csv.find(first_row), csv.find("\r\n") + 2) << csv;

    pc::MemoryPrinter bytes;
    print_both(bytes, on_disk);
    // One job for each of the two reports.
    ASSERT_EQ(bytes.job_names().size(), 2u);
    // The printer's bytes turned into plain text are the model for the text file below.
    const std::string text = host::print_text(bytes.bytes());
    EXPECT_NE(text.find("BOOKS: " + folders[0].name + ", " + folders[1].name + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("A      " + folders[0].name + "\n"), std::string::npos) << text;
    {
      // A bare path takes the printer's bytes as they are, while the "text:" prefix stores the
      // plain text. Both printers are destroyed at the end of this block, before their files are
      // read.
      auto file = host::make_printer(top.path / "LPT1.TXT");
      auto text_file = host::make_printer("text:" + (top.path / "print.txt").string());
      print_both(*file, on_disk);
      print_both(*text_file, on_disk);
    }
    EXPECT_EQ(testing_support::read_file(top.path / "LPT1.TXT"), bytes.bytes());
    EXPECT_EQ(testing_support::read_file(top.path / "print.txt"), text);

    // A PDF for each job, named by its report, holding the text.
    fs::create_directory(top.path / "pdf");
    // The temporary printer is gone when this statement ends, so the PDFs are read only after
    // that.
    print_both(*host::make_printer("pdf:" + (top.path / "pdf").string(), "a4", "north, south"), on_disk);
    std::vector<std::string> names;
    const std::string pdf = pdf_text(top.path / "pdf", names);
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 tests only the beginning of the name; the rest of it is left open.
    EXPECT_EQ(names[0].rfind("arrears-report-", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("tax-summary-", 0), 0u) << names[1];
    for (const std::string& line : {"BOOKS: " + folders[0].name + ", " + folders[1].name, std::string("RENTAL ARREARS"),
                                    std::string("21 INCOME OR LOSS"), std::string("THIS IS NOT THE FORM")}) {
      EXPECT_NE(pdf.find(line), std::string::npos) << line << " is not in\n" << pdf;
    }
  }
}

TEST(AnswersOnTheRealDisk, OneFoldersBookkeepingReportNamesItOnEveryDestination) {
  testing_support::TempFolder top;
  const std::vector<Folder> folders = two_folders();
  std::ofstream(top.path / records::kRentFile, std::ios::binary) << testing_support::bytes_of(folders[0].units);
  std::ofstream(top.path / records::kCountFile, std::ios::binary) << testing_support::count_line(2);
  host::PosixFileSystem disk;
  app::BooksReader books(disk);
  app::BooksView gathered;
  std::string error;
  // The && keeps add() from running on books that did not open; error is shown in either case.
  ASSERT_TRUE(books.open("print", error) && gathered.add(books, error)) << error;
  pc::VirtualClock clock;
  pc::MemoryPrinter bytes;
  ASSERT_TRUE(app::print_books_report(clock, gathered, bytes, "north", 1, error)) << error;
  {
    auto text_file = host::make_printer("text:" + (top.path / "print.txt").string());
    ASSERT_TRUE(app::print_books_report(clock, gathered, *text_file, "north", 1, error)) << error;
  }
  // Read after the block above, once the text printer has been destroyed.
  const std::string text = testing_support::read_file(top.path / "print.txt");
  EXPECT_EQ(text, host::print_text(bytes.bytes()));
  // The report must start with exactly this text: the line naming the books stands between the
  // title and the first amount.
  EXPECT_EQ(text.rfind("\n                             RENTAL INCOME AND EXPENSES\n\nBOOKS: north\n\nRENTAL INCOME", 0), 0u)
      << text;
  // 7150 rent + 25 other income - 120.40 repairs = 7,054.60. The nine characters of the caption
  // and 59 blanks put the amount at column 69.
  EXPECT_TRUE(std::regex_search(text, std::regex("\nCASH FLOW {59}7,054\\.60\n"))) << text;
}

}  // namespace
