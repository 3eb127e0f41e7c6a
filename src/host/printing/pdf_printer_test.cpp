// Tests of the PDF destination: pages, the text pdftotext reads back, the
// font's glyphs, paper sizes, names and failures.
#include "host/printing/pdf_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "support/host_rig.h"

namespace host {
namespace {

using testing_support::command_output;
using testing_support::send_all;
using testing_support::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> pdfs_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// What pdfinfo says on the line that starts with key.
std::string info(const std::string& pdf, const std::string& key) {
  std::string all = "\n" + command_output("pdfinfo '" + pdf + "' 2>&1");
  size_t at = all.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  size_t from = all.find_first_not_of(' ', at + key.size() + 2);
  return all.substr(from, all.find('\n', from) - from);
}

// Text as pages of lines, as a PDF reader sees them: split at form feeds,
// blanks at the ends of lines, empty lines around a page, empty pages at the
// end and the indent all lines share left out.
std::vector<std::vector<std::string>> pages_of_text(const std::string& text) {
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  auto end_line = [&] {
    line.erase(line.find_last_not_of(' ') + 1);
    pages.back().push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n') end_line();
    else if (c == '\f') {
      if (!line.empty()) end_line();
      pages.emplace_back();
    } else line += c;
  }
  if (!line.empty()) end_line();
  size_t indent = std::string::npos;
  for (auto& page : pages) {
    while (!page.empty() && page.back().empty()) page.pop_back();
    while (!page.empty() && page.front().empty()) page.erase(page.begin());
    for (const auto& l : page)
      if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  for (auto& page : pages)
    for (auto& l : page)
      if (!l.empty()) l.erase(0, indent);
  return pages;
}

// The PDF's text by pdftotext, one character a column. The footer, the last
// line of each page, goes into footers (its blanks cut), not into the page.
std::vector<std::vector<std::string>> pages_of_pdf(const std::string& pdf, std::vector<std::string>* footers = nullptr) {
  char pitch[32];
  std::snprintf(pitch, sizeof pitch, "%.4f", PdfPrinter::kFontPt * 0.602);
  std::string text = command_output(std::string("pdftotext -fixed ") + pitch + " -enc UTF-8 '" + pdf + "' - 2>/dev/null");
  std::string body;
  std::vector<std::string> feet;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\f', start);
    std::string page = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t last = page.find_last_not_of(" \n");
    if (last != std::string::npos) {
      size_t from = page.rfind('\n', last);
      from = from == std::string::npos ? 0 : from + 1;
      std::string foot = page.substr(from, last + 1 - from);
      feet.push_back(foot.substr(foot.find_first_not_of(' ')));
      page.erase(from);
    }
    body += page;
    if (end == std::string::npos) break;
    body += '\f';
    start = end + 1;
  }
  if (footers != nullptr) *footers = feet;
  return pages_of_text(body);
}

// Bytes as a report sends them: CR LF line ends, DC2 at the head, form feeds.
std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(find_pdf_font(font_, why)) << why;
    ASSERT_FALSE(font_.empty()) << "no font for PDFs: the set-up installs fonts-dejavu-core";
  }
  // Prints one job; the files in the folder afterwards.
  std::vector<std::string> print(PdfPrinter& p, pc::PrintJob kind, const std::string& job) {
    p.name_job(kind);
    EXPECT_EQ(send_all(p, job), pc::kPrnReady);
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    return pdfs_in(dir_.path());
  }
  std::string font_;
  TempDir dir_;
};

const std::string kReport = crlf({
    "\x12",
    "                             RENTAL INCOME AND EXPENSES",
    "",
    "ELM STREET 12            ",
    "RENTAL INCOME                                       21,000.00",
    "REPAIRS                                             -1,234.50",
    "",
    "CASH FLOW                                                       %-9,978,324.18",
    "\f",
});

TEST_F(PdfPrinterTest, AReportIsAPageWithThePrintedText) {
  PdfPrinter p(dir_.path(), kA4, font_);
  auto files = print(p, pc::PrintJob::kBookkeepingReport, kReport);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("bookkeeping-report-", 0), 0u) << files[0];
  std::string pdf = dir_ / files[0];
  EXPECT_EQ(info(pdf, "Pages"), "1");
  EXPECT_EQ(info(pdf, "Title"), "Proplex bookkeeping report");
  EXPECT_EQ(info(pdf, "Page size").substr(0, 22), "595.276 x 841.89 pts (");
  std::vector<std::string> footers;
  EXPECT_EQ(pages_of_pdf(pdf, &footers), pages_of_text(print_text(kReport)));
  EXPECT_EQ(pages_of_pdf(pdf)[0][0], "                             RENTAL INCOME AND EXPENSES");
  ASSERT_EQ(footers.size(), 1u);
  EXPECT_TRUE(std::regex_match(footers[0], std::regex("Proplex bookkeeping report - printed "
                                                      "20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] +page 1 of 1")))
      << footers[0];
}

// Every page's footer, below the 80 columns: the job, the books, when, and
// which page of how many; the printed lines are those of the job alone.
TEST_F(PdfPrinterTest, EachPageSaysWhatItIsAndWhichPageOfHowMany) {
  struct Case {
    const char* label;
    const char* books;
    const char* heading;  // the footer before the page number
  };
  const Case cases[] = {
      {"books", "maple", "Proplex entries report - maple - printed "},
      {"a closed year of several books", "maple 2026, oak 2026", "Proplex entries report - maple 2026, oak 2026 - printed "},
      {"a name that is no UTF-8", "caf\xE9\x01", "Proplex entries report - caf[?][?] - printed "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    PdfPrinter p(dir.path(), kA4, font_);
    p.set_books(c.books);
    std::string job;
    for (int i = 1; i <= 70; ++i) job += "LINE " + std::to_string(i) + "\r\n";
    p.name_job(pc::PrintJob::kEntriesReport);
    EXPECT_EQ(send_all(p, job + "\f\r\n"), pc::kPrnReady);
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    auto files = pdfs_in(dir.path());
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> footers;
    auto pages = pages_of_pdf(dir / files[0], &footers);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size(), 64u);
    EXPECT_EQ(pages[1].back(), "LINE 70");
    ASSERT_EQ(footers.size(), 2u);
    const std::string when = "20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9] +";
    EXPECT_TRUE(std::regex_match(footers[0], std::regex(std::string(c.heading) + when + "page 1 of 2"))) << footers[0];
    EXPECT_TRUE(std::regex_match(footers[1], std::regex(std::string(c.heading) + when + "page 2 of 2"))) << footers[1];
  }
}

TEST_F(PdfPrinterTest, EveryCharacterAReportCanPrintIsInTheFont) {
  // Unit names hold any code page 437 character; the tape prints the
  // infinity sign. (0xFF is a blank.)
  std::string all;
  for (int code = 0x20; code <= 0xFE; ++code) {
    if (code != 0x7F) all += static_cast<char>(code);
    if (code % 64 == 63) all += "\r\n";
  }
  all = "\xC9\xCD\xBB \x82t\x82 \x8E \xA4 \xEC\r\n" + all + "\r\n\f";
  PdfPrinter p(dir_.path(), kA4, font_);
  auto files = print(p, pc::PrintJob::kCalculatorTape, all);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("calculator-tape-", 0), 0u) << files[0];
  auto pages = pages_of_pdf(dir_ / files[0]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][0], "╔═╗ été Ä ñ ∞");
  EXPECT_EQ(pages, pages_of_text(print_text(all)));
}

TEST_F(PdfPrinterTest, APagePerFormFeedAndWhenFull) {
  struct Case {
    const char* label;
    Paper paper;
    int lines;        // numbered lines, a form feed after each of breaks
    int feed_every;   // 0: none
    const char* pages;
  };
  const Case cases[] = {
      {"a form feed ends a page", kA4, 60, 30, "2"},
      {"a full A4 page goes on to the next", kA4, 64 + 1, 0, "2"},
      {"64 lines fill one A4 page", kA4, 64, 0, "1"},
      {"Letter holds fewer lines", kLetter, 61, 0, "2"},
      {"a closing form feed makes no empty page", kA4, 10, 10, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    PdfPrinter p(dir.path(), c.paper, font_);
    std::string job;
    for (int i = 1; i <= c.lines; ++i) {
      job += "LINE " + std::to_string(i) + "\r\n";
      if (c.feed_every && i % c.feed_every == 0) job += "\f\r\n";
    }
    p.name_job(pc::PrintJob::kEntriesReport);
    EXPECT_EQ(send_all(p, job), pc::kPrnReady);
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    auto files = pdfs_in(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(info(dir / files[0], "Pages"), c.pages);
    std::vector<std::string> footers;
    auto pages = pages_of_pdf(dir / files[0], &footers);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().back(), "LINE " + std::to_string(c.lines));
    EXPECT_EQ(footers.size(), std::stoul(c.pages));
    EXPECT_NE(footers.back().find("page " + std::string(c.pages) + " of " + c.pages), std::string::npos) << footers.back();
  }
  EXPECT_EQ(PdfPrinter(dir_.path(), kA4, font_).lines_per_page(), 64);
  EXPECT_EQ(PdfPrinter(dir_.path(), kLetter, font_).lines_per_page(), 60);
}

TEST_F(PdfPrinterTest, LetterPaper) {
  PdfPrinter p(dir_.path(), kLetter, font_);
  auto files = print(p, pc::PrintJob::kBookkeepingReport, kReport);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(info(dir_ / files[0], "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(pages_of_pdf(dir_ / files[0]), pages_of_text(print_text(kReport)));
}

TEST_F(PdfPrinterTest, EachJobAFileOfItsOwnAndNoneOverwritten) {
  PdfPrinter p(dir_.path(), kA4, font_);
  // Two copies within the same second.
  print(p, pc::PrintJob::kBookkeepingReport, kReport);
  auto files = print(p, pc::PrintJob::kBookkeepingReport, kReport);
  files = print(p, pc::PrintJob::kEntriesReport, crlf({"UNIT NAME", "\f"}));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].rfind("bookkeeping-report-", 0), 0u);
  EXPECT_EQ(files[1].rfind("bookkeeping-report-", 0), 0u);
  EXPECT_EQ(files[2].rfind("entries-report-", 0), 0u);
}

// A job given its name is written to that file alone; a file there
// already is never written over: the job is not ready, and says why.
TEST_F(PdfPrinterTest, AJobGivenItsNameGoesThereAndNeverOverAFile) {
  PdfPrinter p(dir_.path(), kA4, font_);
  p.set_file_name("tax-summary-2026.pdf");
  auto files = print(p, pc::PrintJob::kTaxSummary, kReport);
  ASSERT_EQ(files, std::vector<std::string>{"tax-summary-2026.pdf"});
  EXPECT_EQ(pages_of_pdf(dir_ / files[0]), pages_of_text(print_text(kReport)));
  const std::string first = testing_support::read_file(dir_ / files[0]);
  p.name_job(pc::PrintJob::kTaxSummary);
  std::string log = testing_support::captured_stderr([&] { EXPECT_EQ(p.send('x'), kPrnNotReady); });
  EXPECT_NE(log.find("tax-summary-2026.pdf' cannot be made: File exists"), std::string::npos) << log;
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  EXPECT_EQ(pdfs_in(dir_.path()), files);
  EXPECT_EQ(testing_support::read_file(dir_ / files[0]), first);
}

// The job printed with files limited to 4 KiB (SIGXFSZ ignored, so that a
// write past it fails with EFBIG): true when it ended a write error, said
// with the system's reason, and left no file. Run where the limit ends
// with the process.
bool fails_in_a_small_file(const std::string& dir, const std::string& font, const std::string& job) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
  PdfPrinter p(dir, kA4, font);
  p.name_job(pc::PrintJob::kEntriesReport);
  std::string log;
  set_printer_log([&log](const std::string& line) { log += line; });
  send_all(p, job);
  const int status = p.end_job();
  std::fprintf(stderr, "status %d: %s\n", status, log.c_str());
  return status == kPrnWriteError && log.find("' cannot be written: File too large") != std::string::npos &&
         pdfs_in(dir).empty();
}

// A file that cannot be written whole is a write error, said with the
// system's reason, and is not left behind: whether it fails at the end of
// the job or at a block while cairo writes.
TEST_F(PdfPrinterTest, AFileThatCannotBeWrittenWholeIsAWriteErrorAndGoes) {
  std::string long_job;
  for (int page = 0; page < 200; ++page) long_job += kReport;
  const struct {
    const char* label;
    const std::string& job;
  } cases[] = {{"one page", kReport}, {"two hundred pages", long_job}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(std::exit(fails_in_a_small_file(dir_.path(), font_, c.job) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(PdfPrinterTest, ThePrinterTestAloneLeavesNoFile) {
  PdfPrinter p(dir_.path(), kA4, font_);
  p.name_job(pc::PrintJob::kCalculatorTape);
  EXPECT_EQ(send_all(p, " \b"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  EXPECT_TRUE(pdfs_in(dir_.path()).empty());
}

// "pdf" alone: the books' folder, reached through its descriptor wherever
// the program stands; a job that printed nothing is taken away from there.
TEST_F(PdfPrinterTest, TheBooksFolderIsReachedThroughItsDescriptor) {
  TempDir elsewhere;
  const std::string was = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  const int books = ::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(books, 0);
  {
    PdfPrinter p(".", kA4, font_);
    p.set_folder(books);
    p.name_job(pc::PrintJob::kCalculatorTape);
    EXPECT_EQ(send_all(p, " \b"), pc::kPrnReady);
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    EXPECT_TRUE(pdfs_in(dir_.path()).empty());
    auto files = print(p, pc::PrintJob::kBookkeepingReport, kReport);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("bookkeeping-report-", 0), 0u);
  }
  EXPECT_TRUE(pdfs_in(elsewhere.path()).empty());
  ::close(books);
  ASSERT_EQ(::chdir(was.c_str()), 0);
}

TEST_F(PdfPrinterTest, AFolderThatCannotBeWrittenIsNotReady) {
  for (std::string folder : {dir_ / "missing", std::string("/proc"), dir_ / "missing/deeper"}) {
    SCOPED_TRACE(folder);
    PdfPrinter p(folder, kA4, font_);
    std::string log = testing_support::captured_stderr([&] { EXPECT_EQ(p.send(' '), kPrnNotReady); });
    EXPECT_NE(log.find("proplex: printer pdf '" + folder + "/print-job-"), std::string::npos) << log;
    EXPECT_NE(log.find("' cannot be made: "), std::string::npos) << log;
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
  }
}

// Without cairo or fontconfig no PDF can be made: a printer error, said
// once with the loader's reason, and no file left behind.
TEST_F(PdfPrinterTest, LibrariesThatCannotBeLoadedAreNotReady) {
  struct Case {
    const char* label;
    PdfLibraries libraries;
    const char* logged;
  };
  const Case cases[] = {
      {"no cairo", {"libcairo-not-here.so.2", "libfontconfig.so.1"}, "libcairo-not-here.so.2: cannot open"},
      {"no fontconfig", {"libcairo.so.2", "libfontconfig-not-here.so.1"}, "libfontconfig-not-here.so.1: cannot open"},
      {"cairo lacking its functions", {"libc.so.6", "libfontconfig.so.1"}, "undefined symbol: cairo_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PdfPrinter p(dir_.path(), kA4, font_, c.libraries);
    p.name_job(pc::PrintJob::kBookkeepingReport);
    std::string log = testing_support::captured_stderr([&] {
      EXPECT_EQ(p.send(' '), kPrnNotReady);
      EXPECT_EQ(p.send(' '), kPrnNotReady);
    });
    EXPECT_EQ(log.rfind("proplex: printer pdf: ", 0), 0u) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
    EXPECT_TRUE(pdfs_in(dir_.path()).empty());
  }
}

TEST(PdfFont, NoneIsLookedForWithoutFontconfig) {
  std::string font = "stale", why;
  EXPECT_FALSE(find_pdf_font(font, why, "libfontconfig-not-here.so.1"));
  EXPECT_EQ(font, "");
  EXPECT_NE(why.find("libfontconfig-not-here.so.1"), std::string::npos) << why;
  // With it, the font is found and nothing is said.
  why.clear();
  EXPECT_TRUE(find_pdf_font(font, why));
  EXPECT_NE(font, "");
  EXPECT_EQ(why, "");
}

// Whether PDFs can be made is known before a job: the font found and both
// libraries loaded, or why not.
TEST(PdfReady, PdfsCanBeMadeWhereTheLibrariesAndTheFontAre) {
  struct Case {
    const char* label;
    PdfLibraries libraries;
    const char* why;  // empty: they can
  };
  const Case cases[] = {
      {"both libraries", {}, ""},
      {"no cairo", {"libcairo-not-here.so.2", "libfontconfig.so.1"}, "libcairo-not-here.so.2: cannot open"},
      {"no fontconfig", {"libcairo.so.2", "libfontconfig-not-here.so.1"}, "libfontconfig-not-here.so.1: cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string font, why;
    EXPECT_EQ(can_make_pdfs(font, why, c.libraries), std::string(c.why).empty());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(why.empty(), std::string(c.why).empty()) << why;
    if (why.empty()) {
      EXPECT_NE(font, "");
    }
  }
}

TEST(PdfNames, FileNamesSayWhatAndWhen) {
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 31;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kBookkeepingReport, when), "bookkeeping-report-2024-03-31-140509.pdf");
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kEntriesReport, when), "entries-report-2024-03-31-140509.pdf");
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kCalculatorTape, when), "calculator-tape-2024-03-31-140509.pdf");
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kArrearsReport, when), "arrears-report-2024-03-31-140509.pdf");
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kTaxSummary, when), "tax-summary-2024-03-31-140509.pdf");
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kOther, when), "print-job-2024-03-31-140509.pdf");
  // One unit's report says so, and which: its name as stored, made fit for a file name.
  const struct {
    const char* unit;
    const char* name;
  } units[] = {
      {"OAK 2                    ", "unit-report-oak-2-2024-03-31-140509.pdf"},
      {"../ETC/PASSWD", "unit-report-etc-passwd-2024-03-31-140509.pdf"},
      {"\x90LAN  #7 - B.", "unit-report-lan-7-b-2024-03-31-140509.pdf"},
      {"Elm\tSt\n12", "unit-report-elm-st-12-2024-03-31-140509.pdf"},
      {"   ", "unit-report-2024-03-31-140509.pdf"},
  };
  for (const auto& u : units)
    EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kBookkeepingReport, when, u.unit), u.name) << u.unit;
  // A unit names no other job.
  EXPECT_EQ(PdfPrinter::file_name(pc::PrintJob::kEntriesReport, when, "OAK 2"), "entries-report-2024-03-31-140509.pdf");
}

TEST(PdfPaper, ByTheLocalesSizeOrByName) {
  struct Case {
    int width_mm, height_mm;
    const char* paper;
  };
  const Case cases[] = {{210, 297, "a4"}, {216, 279, "letter"}, {216, 356, "letter"}, {148, 210, "a4"}, {0, 0, "a4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width_mm);
    EXPECT_STREQ(paper_for_mm(c.width_mm, c.height_mm).name, c.paper);
  }
  EXPECT_STREQ(paper_named("Letter")->name, "letter");
  EXPECT_STREQ(paper_named("A4")->name, "a4");
  EXPECT_FALSE(paper_named("a5"));
}

}  // namespace
}  // namespace host
