// Reports printed from the command line against the same reports printed
// through the menus: each report, from one set of books and from three
// summed, to the printer's bytes, a printer file, a text file and PDFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "app/books_view.h"
#include "app/print_books.h"
#include "host/printing/printers.h"
#include "pc/clock.h"
#include "records/records.h"
#include "support/harness.h"
#include "support/host_rig.h"

namespace {

using records::RENTREC;
using testing_support::Harness;
using testing_support::TempDir;
constexpr auto unit = testing_support::named_unit;
namespace fs = std::filesystem;

// Three sets of books; two units of one name in different books.
std::vector<std::vector<RENTREC>> three_books() {
  // Between them the units give the reports awkward amounts: a negative expense, and below it a
  // tax of ten million, too wide for the report's amount field, which then prints a leading %
  // sign. The small 'y' tag is listed as NO in the entries report, since it is not the capital Y.
  RENTREC elm = unit("ELM STREET 12");
  for (int m = 1; m <= 12; ++m) elm.MONTHRENT(m) = 1000;
  elm.RENTINCOME() = 12000;
  elm.amount[records::kRepairs] = -1234.5;
  RENTREC oak = unit("OAK AVENUE 3");
  oak.amount[records::kTaxes] = 10000000;
  oak.PRINTTAG = 'y';
  RENTREC pine = unit("PINE COURT");
  pine.OTHERINCOME() = 150.25;
  RENTREC elm2 = unit("ELM STREET 12");
  elm2.amount[records::kUtilities] = 333.33;
  RENTREC birch = unit("BIRCH LANE");
  birch.MISC() = 0.1;
  return {{elm, oak}, {pine, elm2}, {birch}};
}

// What a destination leaves: the bytes of its file, or the text of its PDFs
// (footers, which say when, left out), in order of their text.
std::string left_in(const std::string& dest, const std::string& dir) {
  // The path is what follows the first colon: "text:/tmp/a/print.txt" gives "/tmp/a/print.txt".
  // For a plain path without a colon find gives npos, and npos + 1 wraps to 0, so the whole string
  // is taken.
  if (dest.rfind("pdf:", 0) != 0) return testing_support::read_file(dest.substr(dest.find(':') + 1));
  std::vector<std::string> pages;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string text = testing_support::command_output("pdftotext -layout '" + e.path().string() + "' - 2>/dev/null");
    // The footer holds the time of printing, which differs between the two runs. A dot in the
    // pattern does not match a line end, so the replacement stays within the footer's own line.
    pages.push_back(std::regex_replace(text, std::regex(".* - printed .*page [0-9]+ of [0-9]+"), "FOOTER"));
  }
  // A directory is iterated in no set order, so without the sort two folders with the same PDFs
  // could give different strings.
  std::sort(pages.begin(), pages.end());
  std::string out;
  for (const auto& p : pages) out += p + "\n--\n";
  return out;
}

// One report in both its forms: the name and count of copies handed to print_report, and the keys
// that ask the menus for the same. The copies must agree with the number the keys type, or the two
// outputs differ in length.
struct Report {
  const char* report;
  int copies;
  // The menu keys that print it, once for each unit it prints.
  std::function<void(Harness&, int units)> keys;
};

// Queues the keys that print two copies of each unit of the name, starting from the main menu.
// Each round opens the view again and answers N to the matches already printed: with two matches
// the first round types Y, Y, 2 and the second N, Y, Y, 2. The first Y accepts the record, the
// second asks for its report.
void view_and_print(Harness& h, const char* name, int matches) {
  for (int m = 1; m <= matches; ++m) {
    h.choose(1).keys.type("V").type(name).enter();
    for (int skip = 1; skip < m; ++skip) h.keys.type("N");
    h.keys.type("Y").type("Y").type("2").enter();
  }
}

// The entries report asks only for a Y and no number of copies, so its count is 1. Only the unit
// report uses the number of units, as it must be asked for once for each match.
const Report kReports[] = {
    {"bookkeeping", 2, [](Harness& h, int) { h.choose(2).keys.type("2").enter(); }},
    {"entries", 1, [](Harness& h, int) { h.choose(3).keys.type("Y").enter(); }},
    {"unit:ELM STREET 12", 2, [](Harness& h, int units) { view_and_print(h, "ELM STREET 12", units); }},
};

// Each of the 24 combinations of books, report and destination is printed twice, once by keys
// typed into a harness and once by print_report, and what the two leave is compared.
TEST(CommandLinePrint, PrintsTheBytesTheMenusPrint) {
  struct Books {
    const char* label;
    size_t folders;
    int elms;  // units named ELM STREET 12
  };
  // The counts of ELM STREET 12 follow from three_books: the first set has one, and the second
  // adds another, so three folders hold two.
  const Books book_sets[] = {{"one set of books", 1, 1}, {"three sets of books", 3, 2}};
  const char* const dests[] = {"memory", "file", "text:", "pdf:"};
  const auto all = three_books();
  for (const Books& b : book_sets) {
    for (const Report& r : kReports) {
      // The loop variable is a std::string, so the comparisons with literals below compare text
      // and not pointers.
      for (const std::string dest_kind : dests) {
        SCOPED_TRACE(std::string(b.label) + ", " + r.report + ", " + dest_kind);
        std::vector<RENTREC> every;
        // The units are joined in folder order, the order in which the folders are added to the
        // view below. The entries list would differ if the two orders did.
        for (size_t f = 0; f < b.folders; ++f) every.insert(every.end(), all[f].begin(), all[f].end());
        TempDir menus_dir, command_dir;
        // Only called for destinations other than "memory", so the last return is left for "pdf:"
        // alone.
        auto dest_in = [&](const TempDir& d) {
          if (dest_kind == "file") return d / "LPT1.TXT";
          if (dest_kind == "text:") return "text:" + (d / "print.txt");
          return "pdf:" + d.path();
        };

        // Through the menus, on books that hold every unit.
        pc::MemoryPrinter menus_bytes, command_bytes;
        // Declared outside the harness's block because the harness is given a bare pointer to the
        // printer, which must outlive it.
        std::unique_ptr<pc::Printer> menus_printer, command_printer;
        if (dest_kind != "memory") {
          menus_printer = host::make_printer(dest_in(menus_dir), "a4", "maple");
          command_printer = host::make_printer(dest_in(command_dir), "a4", "maple");
        }
        {
          Harness h(pc::testing::TestPcOptions{.printer = menus_printer ? menus_printer.get() : &menus_bytes});
          h.put_database(every);
          h.past_title();
          r.keys(h, b.elms);
          h.run();
        }

        // From the command line, on the books of each folder seen as one.
        std::vector<std::unique_ptr<pc::MemoryFileSystem>> disks;
        // Unique pointers keep each disk and reader at its address while the vectors grow. The
        // order of declaration matters too: the view is destroyed first, then the readers, then
        // the disks.
        std::vector<std::unique_ptr<app::BooksReader>> readers;
        app::BooksView gathered;
        std::string error;
        for (size_t f = 0; f < b.folders; ++f) {
          disks.push_back(std::make_unique<pc::MemoryFileSystem>());
          testing_support::put_database(*disks.back(), all[f]);
          readers.push_back(std::make_unique<app::BooksReader>(*disks.back()));
          ASSERT_TRUE(readers.back()->open("print", error)) << error;
          ASSERT_TRUE(gathered.add(*readers.back(), error)) << error;
        }
        pc::VirtualClock clock;
        ASSERT_TRUE(app::print_report(clock, gathered, command_printer ? *command_printer : command_bytes,
                                      r.report, r.copies, error))
            << error;
        // Both printers are destroyed before their output is read, so that anything written only
        // on closing is in the files by then.
        menus_printer.reset();
        command_printer.reset();

        // One unit's report is named by the unit, where the menus print it too.
        const bool one_unit = std::string(r.report).rfind("unit:", 0) == 0;
        if (dest_kind == "memory") {
          // Two empty outputs would also be equal, so the comparison below proves something only
          // if bytes were printed.
          EXPECT_FALSE(command_bytes.bytes().empty());
          EXPECT_EQ(command_bytes.bytes(), menus_bytes.bytes());
          EXPECT_EQ(command_bytes.job_names(), menus_bytes.job_names());
          EXPECT_EQ(command_bytes.job_units(), menus_bytes.job_units());
          // The expected unit is the name as its field holds it, padded with blanks to 25
          // characters; a report on all units carries an empty one.
          const std::string of = one_unit ? records::field_text(unit("ELM STREET 12").UNITNAME) : "";
          for (const std::string& u : command_bytes.job_units()) EXPECT_EQ(u, of);
        } else {
          std::string printed = left_in(dest_in(command_dir), command_dir.path());
          // Guards against both sides being empty, as they would be if no PDF text could be
          // extracted.
          EXPECT_NE(printed.find("RENTAL"), std::string::npos) << printed;
          EXPECT_EQ(printed, left_in(dest_in(menus_dir), menus_dir.path()));
        }
        if (dest_kind == "pdf:") {
          // The unit's name appears in small letters with hyphens for blanks. Only the start of
          // the file name is checked; the rest is left open.
          const std::string begins = one_unit ? "unit-report-elm-street-12-" : std::string(r.report) + "-report-";
          for (const TempDir* d : {&menus_dir, &command_dir}) {
            for (const auto& e : fs::directory_iterator(d->path()))
              EXPECT_EQ(e.path().filename().string().rfind(begins, 0), 0u) << e.path();
          }
        }
      }
    }
  }
}

// unit:NAME prints the units the view finds for NAME typed into its unit
// name: a to z in capitals, the blanks after the name the field's own; a
// blank before or inside it makes another name, and a name stored with
// small letters (from an import) is found by neither.
TEST(CommandLinePrint, AUnitIsFoundAsTheViewFindsIt) {
  const std::vector<RENTREC> books = {unit("ELM STREET 12"), unit("OAK 2"), unit("Birch 4"), unit("OAK 2")};
  struct Case {
    const char* typed;
    int found;  // units of the name
  };
  const Case cases[] = {
      {"oak 2", 2},  {"Oak 2", 2},  {"OAK 2   ", 2}, {"elm street 12", 1}, {" oak 2", 0},
      {"oak  2", 0}, {"oak", 0},    {"Birch 4", 0},  {"birch 4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    pc::MemoryPrinter menus;
    {
      // This first run stops at the question or at the notice and prints nothing, so the printer
      // it shares with the second harness holds only the reports of that one.
      Harness h(pc::testing::TestPcOptions{.printer = &menus});
      h.put_database(books);
      h.past_title().choose(1).keys.type("V").type(c.typed).enter();
      EXPECT_EQ(h.run(), std::nullopt);
      // Each screen text must be there exactly when it is due: the question if the name is found,
      // the notice if it is not.
      EXPECT_EQ(h.text(23, 25, 33) == "IS THIS THE CORRECT RECORD? (Y/N)", c.found > 0);
      EXPECT_EQ(h.text(15, 33, 16) == "RECORD NOT FOUND", c.found == 0);
    }
    if (c.found > 0) {
      Harness h(pc::testing::TestPcOptions{.printer = &menus});
      h.put_database(books);
      h.past_title();
      view_and_print(h, c.typed, c.found);
      h.run();
    }
    pc::MemoryFileSystem disk;
    testing_support::put_database(disk, books);
    pc::MemoryPrinter printer;
    pc::VirtualClock clock;
    std::string error;
    const bool printed =
        app::print_report(clock, disk, printer, std::string("unit:") + c.typed, 2, error, "the books in /home/ann/books");
    EXPECT_EQ(printed, c.found > 0) << error;
    EXPECT_EQ(printer.bytes(), menus.bytes());
    // Each page ends in one form feed, so "oak 2", with two units and two copies of each, gives
    // four.
    EXPECT_EQ(std::count(printer.bytes().begin(), printer.bytes().end(), '\f'), 2 * c.found);  // two copies each
    if (c.found == 0) {
      // The message quotes the name as typed, not in the capitals used for the search.
      EXPECT_EQ(error, "no unit is named '" + std::string(c.typed) + "' in the books in /home/ann/books");
    }
  }
}

TEST(CommandLinePrint, EachFailureIsOneLine) {
  struct Case {
    const char* label;
    const char* report;
    bool offline;
    const char* error;
  };
  // The alphabet has 26 letters, one more than a unit name can hold, so it is refused for its
  // length and not as a name that was not found.
  const Case cases[] = {
      {"no unit of the name", "unit:ASH", false, "no unit is named 'ASH' in the books"},
      {"a name longer than a unit name", "unit:ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, "a unit name has at most 25 characters"},
      {"the printer off line", "entries", true, "Out of paper: LPT1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem disk;
    testing_support::put_database(disk, three_books()[0]);
    pc::MemoryPrinter printer;
    printer.set_offline(c.offline);
    pc::VirtualClock clock;
    std::string error;
    EXPECT_FALSE(app::print_report(clock, disk, printer, c.report, 1, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(printer.bytes(), "");
  }
}

TEST(CommandLinePrint, TheBooksOfEachFolderAreNamed) {
  EXPECT_EQ(app::books_in({"/home/ann/books"}), "the books in /home/ann/books");
  EXPECT_EQ(app::books_in({"/a", "/b"}), "the books in /a and /b");
  EXPECT_EQ(app::books_in({"/a", "/b", "/c"}), "the books in /a, /b and /c");
}

TEST(CommandLinePrint, BooksThatCannotBeReadOrSummedAreRefused) {
  struct Case {
    const char* label;
    // Applied after the good books are written and before they are opened, so the refusal comes
    // from this one change.
    std::function<void(pc::MemoryFileSystem&)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"no count file", [](pc::MemoryFileSystem& fs) { fs.remove(records::kCountFile); },
       "no books here: PXMAXREC.XD is missing"},
      {"fewer records than counted", [](pc::MemoryFileSystem& fs) { fs.put(records::kCountFile, " 3 \r\n"); },
       "RENT.XD holds 2 records, but PXMAXREC.XD counts 3"},
      // What the start would say: it refuses these books too.
      {"someone else's file at the journal's name", [](pc::MemoryFileSystem& fs) { fs.put("PROPLEX.JN1", "x"); },
       "PROPLEX.JN1 is not a journal of this program, so it is neither used nor removed; the books are left as they "
       "are until it is moved out of this folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem disk;
    testing_support::put_database(disk, three_books()[0]);
    c.spoil(disk);
    app::BooksReader books(disk);
    std::string error;
    EXPECT_FALSE(books.open("print", error));
    EXPECT_EQ(error, c.error);
  }
  // More units together than one set of books can count.
  pc::MemoryFileSystem big;
  // One disk serves both readers: 20000 units fit within 32767, but the same 20000 added again
  // make 40000.
  testing_support::put_database(big, std::vector<RENTREC>(20000, unit("A")));
  app::BooksReader first(big), second(big);
  app::BooksView gathered;
  std::string error;
  // The && stops at the first step that fails, so the error shown belongs to that step.
  ASSERT_TRUE(first.open("print", error) && gathered.add(first, error)) << error;
  ASSERT_TRUE(second.open("print", error));
  // The second set opens without complaint; it is adding it to the view that is refused, and the
  // message counts the refused units as well.
  EXPECT_FALSE(gathered.add(second, error));
  EXPECT_EQ(error, "the books hold 40000 units together, more than the 32767 one report can take");
}

}  // namespace
