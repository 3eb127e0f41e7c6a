// The closed year's paper on the real disk: each file of its name, whole
// and read-only, made from the copy's books (the reports as the command
// line prints them, the CSV as the export writes it); text files where
// PDFs cannot be made, and why; a file that cannot be made is named.
#include "app/commands/year_paper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/books_view.h"
#include "app/export.h"
#include "app/print_books.h"
#include "app/report_forms.h"
#include "host/disk/posix_fs.h"
#include "host/printing/text_printer.h"
#include "host/real_clock.h"
#include "support/books.h"
#include "support/host_rig.h"
#include "support/temp_folder.h"

namespace app::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::command_output;
using testing_support::read_file;
using testing_support::TempFolder;

// Two units of a year: rents, an expense and a unit that owes.
std::vector<records::RENTREC> year_units() {
  records::RENTREC elm = testing_support::named_unit("ELM STREET 12");
  elm.amount[records::kMonthlyRent] = 1000;
  for (int m = 1; m <= 12; ++m) elm.amount[records::kMonthRent1 + m - 1] = m == 7 ? 400 : 1000;
  elm.RENTINCOME() = 11400;
  elm.amount[records::kRepairs] = 1234.5;
  records::RENTREC oak = testing_support::named_unit("OAK AVENUE 3");
  oak.OTHERINCOME() = 150.25;
  oak.amount[records::kTaxes] = 333.33;
  return {elm, oak};
}

void put_books(const fs::path& dir, const std::vector<records::RENTREC>& units) {
  fs::create_directories(dir);
  std::ofstream(dir / records::kRentFile, std::ios::binary) << testing_support::bytes_of(units);
  std::ofstream(dir / records::kCountFile, std::ios::binary)
      << testing_support::count_line(static_cast<int>(units.size()));
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The four reports of the books in dir as the command line prints them to
// a text file, each into a file of the name the paper gives it.
void print_as_text(const fs::path& dir, const std::vector<std::string>& names) {
  host::PosixFileSystem disk(dir.string());
  BooksReader reader(disk);
  BooksView view;
  std::string error;
  ASSERT_TRUE(reader.check("print", error) && view.add(reader, error)) << error;
  host::RealClock clock;
  for (size_t i = 0; i < 4; ++i) {
    host::TextPrinter printer((dir / ("want-" + names[i])).string());
    bool ok = false;
    if (i < 2) {
      ok = print_report(clock, view, printer, i == 0 ? "bookkeeping" : "entries", 1, error);
    } else if (i == 2) {
      reports::TaxSummary t;
      ok = add_books(reader, "maple", t, error) && print_tax_summary(clock, printer, t, 2026, error);
    } else {
      reports::Arrears a(12);
      ok = add_books(reader, "maple", a, error) && print_arrears(clock, printer, a, 2026, error);
    }
    ASSERT_TRUE(ok) << names[i] << ": " << error;
  }
}

struct Made {
  bool ok = false;
  std::string as_text, why;
};

Made make_in(const fs::path& dir, const host::PdfLibraries& libraries = {}) {
  const int into = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(into, 0);
  YearPaper p;
  p.year = 2026;
  p.books = "maple";
  p.label = "maple 2026";
  p.paper = "letter";
  p.libraries = libraries;
  Made m;
  m.ok = make_year_paper(into, p, m.as_text, m.why);
  ::close(into);
  return m;
}

// Each file of the paper, read-only and whole, made from the copy; PDFs
// where they can be made, else text and why.
TEST(YearPaper, EachReportAndTheBooksInAFileOfItsNameReadOnly) {
  struct Case {
    const char* label;
    host::PdfLibraries libraries;
    const char* as_text;  // what is said of text in place of PDF; empty: PDFs
  };
  const Case cases[] = {
      {"PDFs", {}, ""},
      {"no fontconfig", {"libcairo.so.2", "libfontconfig-not-here.so.1"}, "libfontconfig-not-here.so.1: cannot open"},
      {"no cairo", {"libcairo-not-here.so.2", "libfontconfig.so.1"}, "libcairo-not-here.so.2: cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder tmp;
    const fs::path copy = tmp.path / "copy", apart = tmp.path / "apart";
    put_books(copy, year_units());
    put_books(apart, year_units());
    const Made m = make_in(copy, c.libraries);
    ASSERT_TRUE(m.ok) << m.why;
    const bool pdf = std::string(c.as_text).empty();
    EXPECT_EQ(m.as_text.empty(), pdf) << m.as_text;
    EXPECT_NE(m.as_text.find(c.as_text), std::string::npos) << m.as_text;
    const std::vector<std::string> names = paper_files(2026, pdf);
    std::vector<std::string> want = names;
    want.push_back(records::kCountFile);
    want.push_back(records::kRentFile);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files_in(copy), want);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(fs::status(copy / name).permissions() & fs::perms::all, fs::perms(0444));
    }
    // The CSV is the export of the same books.
    host::PosixFileSystem disk(apart.string());
    std::string csv, error;
    ASSERT_TRUE(export_csv(disk, csv, error)) << error;
    EXPECT_EQ(read_file((copy / names[4]).string()), csv);
    if (!pdf) {
      print_as_text(apart, names);
      for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(read_file((copy / names[i]).string()), read_file((apart / ("want-" + names[i])).string()));
      }
      continue;
    }
    // The PDFs' text: the figures, and the footers naming the books and the year.
    const struct {
      size_t file;
      const char* text;
    } shown[] = {{0, "CASH FLOW"}, {0, "9,982.42"}, {1, "OAK AVENUE 3"}, {2, "21 INCOME OR LOSS"},
                 {2, "9,982.42"}, {3, "ELM STREET 12"}, {3, "600.00"}};
    for (const auto& s : shown) {
      const std::string text = command_output("pdftotext -layout '" + (copy / names[s.file]).string() + "' - 2>&1");
      EXPECT_NE(text.find(s.text), std::string::npos) << names[s.file] << " lacks " << s.text << ":\n" << text;
      EXPECT_NE(text.find(" - maple 2026 - printed "), std::string::npos) << text;
    }
  }
}

// A file that cannot be made stops the paper there, named (by the PDF's
// own line, or before the reason for the CSV); what was made
// before it stays for the caller to take away with the folder. Books that
// are not whole make none.
TEST(YearPaper, AFileThatCannotBeMadeIsNamed) {
  const std::vector<std::string> names = paper_files(2026, true);
  TempFolder tmp;
  const fs::path copy = tmp.path / "copy";
  put_books(copy, year_units());
  for (size_t taken : {size_t{1}, size_t{4}}) {
    SCOPED_TRACE(names[taken]);
    for (const std::string& name : files_in(copy))
      if (name != records::kRentFile && name != records::kCountFile) fs::remove(copy / name);
    std::ofstream(copy / names[taken]) << "someone's";
    const Made m = make_in(copy);
    EXPECT_FALSE(m.ok);
    EXPECT_NE(m.why.find(names[taken]), std::string::npos) << m.why;
    EXPECT_NE(m.why.find("File exists"), std::string::npos) << m.why;
    EXPECT_EQ(read_file((copy / names[taken]).string()), "someone's");
    EXPECT_TRUE(fs::exists(copy / names[0]));
  }
  TempFolder torn;
  put_books(torn.path, year_units());
  fs::resize_file(torn.path / records::kRentFile, records::kRecordLength + 100);
  const Made m = make_in(torn.path);
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.why.rfind("the year's copy: ", 0), 0u) << m.why;
  EXPECT_EQ(files_in(torn.path), (std::vector<std::string>{records::kCountFile, records::kRentFile}));
}

}  // namespace
}  // namespace app::commands
