// Tests of the destination names and of the text file destination.
#include "host/printing/printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/printing/cups_printer.h"
#include "host/printing/pdf_printer.h"
#include "host/printing/printer_dest.h"
#include "host/printing/printer_io.h"
#include "host/printing/text_printer.h"
#include "support/host_rig.h"

namespace host {
namespace {

using testing_support::read_file;
using testing_support::send_all;
using testing_support::TempDir;

TEST(MakePrinter, EachDestinationByItsText) {
  struct Case {
    const char* dest;
    const char* kind;
  };
  const Case cases[] = {
      {"LPT1.TXT", "file"},          {"|lp -s", "file"},         {"cups", "cups"},
      {"cups:office", "cups"},       {"cups-raw", "cups"},       {"cups-raw:laser", "cups"},
      {"pdf", "pdf"},                {"pdf:/tmp", "pdf"},        {"text:books.txt", "text"},
      {"cupsfile", "file"},          {"pdfs/out.prn", "file"},   {"./cups", "file"},
      {"-", "stdout"},               {"./-", "file"},
  };
  // Each is checked at start: the folders they name are there.
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "pdfs").c_str(), 0700), 0);
  const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    auto p = make_printer(c.dest, "", "", folder);
    ASSERT_NE(p, nullptr);
    auto* file = dynamic_cast<DestinationPrinter*>(p.get());
    std::string kind = file && file->is_standard_output() ? "stdout"
                       : dynamic_cast<CupsPrinter*>(p.get())    ? "cups"
                       : dynamic_cast<PdfPrinter*>(p.get())   ? "pdf"
                       : dynamic_cast<TextPrinter*>(p.get())  ? "text"
                       : dynamic_cast<DestinationPrinter*>(p.get()) ? "file"
                                                               : "?";
    EXPECT_EQ(kind, c.kind);
  }
  ::close(folder);
}

TEST(MakePrinter, ADestinationThatCannotBeSaysWhy) {
  struct Case {
    const char* dest;
    const char* paper;
    const char* says;
  };
  const Case cases[] = {
      {"text:", "", "text: needs the name of a file"},
      {"text", "", "text: needs the name of a file"},
      {"", "", "empty"},
      {"pdf", "a5", "unknown paper size 'a5'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    try {
      make_printer(c.dest, c.paper);
      ADD_FAILURE() << "no failure";
    } catch (const BadPrinter& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// A failure's line names the destination by its whole path, also one named
// from the books' folder (the default printer file, "pdf", a text file
// beside the books), as when that folder may no longer be written (a closed
// year's). Root may write anywhere: as root this runs as the user 65534.
TEST(PrinterLog, AFailureNamesTheDestinationByItsWholePath) {
  TempDir top;
  const std::string books = top / "books";
  ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(books.c_str(), 0755), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(books.c_str(), 65534, 65534), 0);
  }
  const int folder = ::open(books.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const struct {
    const char* dest;
    std::string begins, ends;
  } cases[] = {
      {"LPT1.TXT", "printer file '" + books + "/LPT1.TXT' cannot be opened", ": Permission denied"},
      {"pdf", "printer pdf '" + books + "/print-job-", ".pdf' cannot be made: Permission denied"},
      {"text:out.txt", "printer text '" + books + "/out.txt' cannot be opened", ": Permission denied"},
  };
  std::string wrong = testing_support::as_ordinary_user([&] {
    std::string said;
    for (const auto& c : cases) {
      auto p = make_printer(c.dest, "", "books", folder);
      ::chmod(books.c_str(), 0555);
      std::string logged;
      set_printer_log([&logged](const std::string& line) { logged = line; });
      p->send('A');
      p->end_job();
      set_printer_log({});
      ::chmod(books.c_str(), 0755);
      const bool ends = logged.size() >= c.ends.size() && logged.compare(logged.size() - c.ends.size(), c.ends.size(), c.ends) == 0;
      if (logged.rfind(c.begins, 0) != 0 || !ends) said += std::string(c.dest) + ": logged '" + logged + "'\n";
    }
    return said;
  });
  EXPECT_EQ(wrong, "");
  ::close(folder);
}

TEST(TextPrinter, JobsAreAppendedAsText) {
  TempDir dir;
  std::ofstream(dir / "books.txt") << "earlier\n";
  TextPrinter p(dir / "books.txt");
  EXPECT_EQ(send_all(p, "\x12\r\nRENTAL \xCD\xCD \x82\r\n\f\r\n"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  // The printer test's blank and backspace alone add nothing.
  EXPECT_EQ(send_all(p, " \b"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  // A tape that ends in the middle of a line ends its line.
  EXPECT_EQ(send_all(p, " \b           12.00\r\n        +"), pc::kPrnReady);
  EXPECT_EQ(p.end_job(), pc::kPrnReady);
  EXPECT_EQ(read_file(dir / "books.txt"), "earlier\n\nRENTAL ══ é\n\f\n           12.00\n        +\n");
  EXPECT_TRUE(p.separate_jobs());
}

TEST(TextPrinter, FailuresAnswerAsThePrinterFileDoes) {
  TempDir dir;
  {
    // No such folder: every job fails at its first byte, and tries again at
    // the next; the reason is logged once.
    TextPrinter p(dir / "missing/books.txt");
    std::string log = testing_support::captured_stderr([&] {
      EXPECT_EQ(p.send('A'), kPrnNotReady);
      EXPECT_EQ(p.send('A'), kPrnNotReady);
    });
    EXPECT_EQ(log, "proplex: printer text '" + (dir / "missing/books.txt") +
                       "' cannot be opened: No such file or directory\n");
    EXPECT_EQ(p.end_job(), pc::kPrnReady);
  }
  {
    // A FIFO that no one reads is not waited for.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TextPrinter p(fifo);
    std::string log = testing_support::captured_stderr([&] { EXPECT_EQ(p.send('A'), kPrnNotReady); });
    EXPECT_NE(log.find("cannot be opened"), std::string::npos) << log;
  }
  {
    // A full disk is out of paper, from the line that did not fit to the job's end.
    TextPrinter p("/dev/full");
    EXPECT_EQ(send_all(p, "LINE"), pc::kPrnReady);
    std::string log = testing_support::captured_stderr([&] { EXPECT_EQ(p.send('\n'), kPrnPaperOut); });
    EXPECT_EQ(log, "proplex: printer text '/dev/full' cannot be written: No space left on device\n");
    EXPECT_EQ(p.send('X'), kPrnPaperOut);
    EXPECT_EQ(p.status(), kPrnPaperOut);
    EXPECT_EQ(p.end_job(), kPrnPaperOut);
    EXPECT_EQ(p.status(), pc::kPrnReady);
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(DestinationWords, EachDestinationSaysWhereItsJobsWent) {
  struct Case {
    const char* dest;
    const char* words;
  } cases[] = {
      {"LPT1.TXT", "the file /srv/books/LPT1.TXT"},
      {"/var/spool/out.txt", "the file /var/spool/out.txt"},
      {"|lp -d office", "the command 'lp -d office'"},
      {"cups", "the default CUPS queue"},
      {"cups:office", "the CUPS queue office"},
      {"cups-raw", "the default CUPS queue (raw)"},
      {"cups-raw:dotmatrix", "the CUPS queue dotmatrix (raw)"},
      {"pdf", "PDF files in /srv/books"},
      {"pdf:/home/ann/prints", "PDF files in /home/ann/prints"},
      {"text:/tmp/books.txt", "the text file /tmp/books.txt"},
      {"text:out.txt", "the text file /srv/books/out.txt"},
      {"pdf:prints", "PDF files in /srv/books/prints"},
      {"-", "standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    EXPECT_EQ(destination_words(c.dest, "/srv/books"), c.words);
  }
}

}  // namespace
}  // namespace host
