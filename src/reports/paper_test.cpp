// Tests of what the new reports share on paper: a folder's name made
// printable, the line naming the books, and columns that never break a line;
// and the bookkeeping report of one folder's books, each page naming them.
#include "reports/paper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/reports.h"
#include "support/books.h"
#include "support/test_console.h"

namespace reports {
namespace {

TEST(Printable, CodePage437WithoutWhatAPrinterWouldObey) {
  struct Case {
    const char* label;
    std::string utf8;
    size_t width;
    std::string printed;
  } cases[] = {
      {"plain", "maple 2026", 80, "maple 2026"},
      {"accents the code page has", "caf\xC3\xA9 \xC3\xB1", 80, "caf\x82 \xA4"},
      {"a character it lacks", "\xE2\x82\xAC 5", 80, "? 5"},
      {"an escape sequence", "\x1B[1mbold", 80, "?[1mbold"},
      {"line breaks, a form feed and DEL", "a\r\nb\fc\x7F", 80, "a??b?c?"},
      {"the PC's pictures of control codes", "\xE2\x98\xBA\xE2\x99\xAA", 80, "??"},
      {"a stray byte and one cut off", "a\xFFz\xC3", 80, "a?z?"},
      {"cut to the width", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\x82\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(printable(c.utf8, c.width), c.printed);
  }
  EXPECT_EQ(books_line("north"), "BOOKS: north");
  EXPECT_EQ(books_line(std::string(100, 'x')), "BOOKS: " + std::string(73, 'x'));
}

TEST(PaperColumns, APieceTooWideForItsFieldPushesTheRestAlong) {
  struct Case {
    const char* label;
    std::string line;
    int col, width;
    const char* text;
    std::string after;
  } cases[] = {
      {"blanks up to the column", "AB", 5, 0, "X", "AB  X"},
      {"at the column exactly", "ABCD", 5, 0, "X", "ABCD X"},
      {"past it: one blank", "ABCDEFG", 5, 0, "X", "ABCDEFG X"},
      {"an empty line, column 1", "", 1, 0, "X", "X"},
      {"right-aligned", "AB", 5, 4, "XY", "AB    XY"},
      {"right-aligned, too wide", "AB", 5, 2, "XYZ", "AB  XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string line = c.line;
    if (c.width == 0) put_at(line, c.col, c.text);
    else put_right(line, c.col, c.width, c.text);
    EXPECT_EQ(line, c.after);
  }
}

// The bookkeeping report's pages of two units, with and without a name for their books.
std::string bookkeeping_of(const std::string& books, int copies) {
  console::testing::TestConsole t;
  testing_support::put_database(t.fs, {testing_support::named_unit("ELM"), testing_support::named_unit("OAK")});
  records::Buffers rec;
  ReportState st;
  st.REPORTALL = 1;
  st.BOOKS = books;
  print_bookkeeping(t.con, rec, st, 0, copies);
  return t.printer.bytes();
}

TEST(BookkeepingOfOneFolder, EachPageNamesTheBooksUnderItsTitleAndNothingElseMoves) {
  for (int copies : {1, 2}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    const std::string plain = bookkeeping_of("", copies);
    std::string want;
    for (size_t at = 0; at < plain.size();) {
      // Each page: the DC2 line, the title, an empty line, then the books.
      size_t third = at;
      for (int i = 0; i < 3; ++i) third = plain.find("\r\n", third) + 2;
      const size_t end = plain.find("\f\r\n", at) + 3;
      want += plain.substr(at, third - at) + "BOOKS: caf\x82 ?\r\n" + plain.substr(third, end - third);
      at = end;
    }
    EXPECT_EQ(bookkeeping_of("caf\xC3\xA9 \x1B", copies), want);
    EXPECT_EQ(plain.find("BOOKS"), std::string::npos);
  }
}

}  // namespace
}  // namespace reports
