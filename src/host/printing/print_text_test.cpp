// Tests of the printer-bytes-to-text conversion, as a table of cases.
#include "host/printing/print_text.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Checks the conversion of printer bytes to UTF-8 text at three levels: whole jobs against
// expected text, one job split in two at each position, and output looked at between feeds. The
// last two drive PrintText directly, since the unfinished line and the head's column must survive
// from one feed to the next.
struct Case {
  const char* label;
  std::string bytes;
  std::string text;
};

TEST(PrintText, PrinterBytesAsText) {
  // A line of blanks depends on how it ends: " \b" alone is dropped by finish, while a line feed
  // after it would give " \n".
  const Case cases[] = {
      {"CR LF ends a line", "AB\r\nCD\r\n", "AB\nCD\n"},
      {"the DC2 line is an empty line", "\x12\r\nTITLE\r\n", "\nTITLE\n"},
      {"a form feed is kept at the start of its line", "TOTAL\r\n\f\r\n", "TOTAL\n\f\n"},
      {"a form feed in a line ends the line first", "AB\fCD\r\n", "AB\n\fCD\n"},
      {"box drawing and accents", "\xC9\xCD\xBB \x82\xA4\x9C\r\n", "╔═╗ éñ£\n"},
      {"the calculator's failed division", "\xEC\r\n", "∞\n"},
      {"the printer test's blank and backspace print nothing", " \b" + std::string(6, ' ') + "12.00\r\n",
       "      12.00\n"},
      {"a job of the printer test alone is empty", " \b", ""},
      {"a last line without its line end", "        = 42.00", "        = 42.00\n"},
      {"blanks at the end of a line stay", "PINE   \r\n", "PINE   \n"},
      {"a backspace prints over the character before", "AB\bC\r\n", "AC\n"},
      {"a blank over a character leaves it", "AB\r C\r\n", "AC\n"},
      {"a return alone goes back to the line's start", "ABC\rX\r\n", "XBC\n"},
      {"other control codes are dropped", std::string("\x1B\x0E" "A\x7F\0B\t\r\n", 8), "AB\n"},
      {"a backspace at the margin stays there", "\bA\r\n", "A\n"},
      {"a line feed alone ends the line", "A\nB\r\n", "A\nB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(print_text(c.bytes), c.text);
  }
}

TEST(PrintText, BytesFedInPiecesGiveTheSameText) {
  const std::string job = "\x12\r\nRENTAL \xCD\xCD\r\n \b\r\n\f\r\nLAST";
  const std::string whole = print_text(job);
  // Cuts at 0 and at job.size() make one piece empty, which must change nothing.
  for (size_t cut = 0; cut <= job.size(); ++cut) {
    SCOPED_TRACE(cut);
    PrintText t;
    std::string out;
    t.feed(job.substr(0, cut), out);
    t.feed(job.substr(cut), out);
    t.finish(out);
    EXPECT_EQ(out, whole);
  }
  // The loop only compares conversions with each other; this pins the text itself. LAST has no
  // line end, so its "\n" comes from finish.
  EXPECT_EQ(whole, "\nRENTAL ══\n \n\f\nLAST\n");
}

TEST(PrintText, WholeLinesComeOutAsSoonAsTheyEnd) {
  PrintText t;
  std::string out;
  t.feed("ONE\r\nTW", out);
  EXPECT_EQ(out, "ONE\n");
  // TW was held back with the head at column 2, so O lands there.
  t.feed("O\r\n", out);
  EXPECT_EQ(out, "ONE\nTWO\n");
  t.finish(out);
  EXPECT_EQ(out, "ONE\nTWO\n");
}

}  // namespace
}  // namespace host
