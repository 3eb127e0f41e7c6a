// The console on a headless PC: text at the cursor, keys, typed lines, the
// clock texts, note sequences, printer lines and the failures of the printer.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_console.h"

namespace console {
namespace {

using pc::char_key;
using pc::ext_key;

// A console whose clock starts at a given date and time.
struct Pc : testing::TestConsole {
  explicit Pc(std::tm start = pc::VirtualClock::default_start()) : TestConsole({.start = start}) {}
};

using pc::testing::padded;

// ---- Screen ----

TEST(ConsoleScreen, ClearBlanksEveryCellAndHomesTheCursor) {
  Pc p;
  p.machine.set_cell(0, 24, 79, 0x4E58);
  p.con.locate(12, 40);
  p.con.cls();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(p.machine.cell(0, r, c), 0x0720) << r << "," << c;
  EXPECT_EQ(p.cursor(), std::make_pair(1, 1));
}

TEST(ConsoleScreen, LocateKeepsALeftOutValue) {
  Pc p;
  p.con.locate(5, 10);
  p.con.locate(0, 20);
  EXPECT_EQ(p.cursor(), std::make_pair(5, 20));
  p.con.locate(7);
  EXPECT_EQ(p.cursor(), std::make_pair(7, 20));
}

TEST(ConsoleScreen, WriteAndWriteANumber) {
  Pc p;
  p.con.locate(3, 1);
  p.con.print("RECORD ");
  p.con.print_number(5);
  EXPECT_EQ(p.chars(3, 1, 10), "RECORD  5 ");
  EXPECT_EQ(p.cursor(), std::make_pair(3, 11));
  EXPECT_EQ(pc::screen_attr(p.machine, 3, 1), kNormalAttr);
  p.con.print_number(-12, true);
  EXPECT_EQ(p.chars(3, 11, 4), "-12 ");
  EXPECT_EQ(p.cursor(), std::make_pair(4, 1));
}

TEST(ConsoleScreen, ALineOfEightyCharactersTakesOneRow) {
  Pc p;
  std::string full(80, 'x');
  p.con.print(full);
  EXPECT_EQ(p.cursor(), std::make_pair(2, 1));
  p.con.locate(5, 1);
  p.con.print_line(full);
  EXPECT_EQ(p.cursor(), std::make_pair(6, 1));
  p.con.locate(7, 75);
  p.con.print("0123456789");
  EXPECT_EQ(p.chars(7, 75, 10), "0123456789");
  EXPECT_EQ(p.cursor(), std::make_pair(8, 5));
}

TEST(ConsoleScreen, OnlyALineEndOrMoreTextOnTheBottomRowScrolls) {
  Pc p;
  p.con.locate(1, 1);
  p.con.print("top");
  p.con.locate(25, 1);
  p.con.print(std::string(80, 'b'));
  // The last cell is written and nothing scrolls yet; the cursor stays on it.
  EXPECT_EQ(p.row(1), padded("top"));
  EXPECT_EQ(p.cursor(), std::make_pair(25, 80));
  p.con.print("c");
  EXPECT_EQ(p.row(24), std::string(80, 'b'));
  EXPECT_EQ(p.row(25), padded("c"));
  EXPECT_EQ(p.row(1), padded(""));
  p.con.print_line("d");
  EXPECT_EQ(p.row(23), std::string(80, 'b'));
  EXPECT_EQ(p.row(24), padded("cd"));
  EXPECT_EQ(p.row(25), padded(""));
  EXPECT_EQ(p.cursor(), std::make_pair(25, 1));
}

TEST(ConsoleScreen, MovingTheCursorCancelsAWrapThatWasDue) {
  Pc p;
  p.con.locate(25, 71);
  p.con.print("0123456789");
  p.con.locate(10, 1);
  p.con.print("x");
  EXPECT_EQ(p.chars(10, 1, 2), "x ");
  EXPECT_EQ(p.chars(25, 71, 10), "0123456789");
}

// ---- Keys ----

TEST(ConsoleKeys, InkeyNeverWaitsAndReadsExtendedKeysAsTwoCharacters) {
  Pc p;
  p.keys.pause_ms(100).ext(pc::kScanUp).type("H");
  EXPECT_EQ(p.con.inkey(), "");
  std::vector<std::string> got;
  while (got.size() < 2)
    if (auto k = p.con.inkey(); !k.empty()) got.push_back(k);
  EXPECT_EQ(got[0], std::string("\0H", 2));
  EXPECT_EQ(got[1], "H");
}

// The keypad's decimal key is "." to a number and keeps its character
// elsewhere; the Del key and the other characters read the same either way.
TEST(ConsoleKeys, TheDecimalKeyReadsAsThePointInANumber) {
  struct {
    const char* label;
    pc::PcKey key;
    std::string as_text, as_number;
  } cases[] = {
      {"the decimal key of a decimal-comma keyboard", {',', pc::kScanKeypadDecimal}, ",", "."},
      {"the keypad's point", {'.', pc::kScanKeypadDecimal}, ".", "."},
      {"a comma of the main keys", pc::char_key(','), ",", ","},
      {"Del", pc::ext_key(pc::kScanDel), std::string("\0S", 2), std::string("\0S", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.keys.key(c.key).key(c.key);
    std::string text, number;
    while (text.empty()) text = p.con.inkey();
    while (number.empty()) number = p.con.inkey_number();
    EXPECT_EQ(text, c.as_text);
    EXPECT_EQ(number, c.as_number);
  }
}

// ---- Line input ----

TEST(LineInput, TextItems) {
  struct Case {
    const char* line;
    bool ok;
    const char* item;
  } cases[] = {
      {"y", true, "y"},
      {"  y  ", true, "y"},
      {"\ty", true, "y"},
      {"", true, ""},
      {"y,n", false, ""},
      {"y,", false, ""},
      {"\"a, b\"", true, "a, b"},
      {"  \"ab\"  ", true, "ab"},
      {"\"ab\" x", false, ""},
      {"\"ab\",c", false, ""},
      {"\"open", true, "open"},
      {"a\"b", true, "a\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.line + "\"");
    std::string item = "unchanged";
    EXPECT_EQ(parse_text_item(c.line, item), c.ok);
    if (c.ok) {
      EXPECT_EQ(item, c.item);
    }
  }
}

TEST(LineInput, WholeNumberItems) {
  struct Case {
    const char* line;
    int result;  // 0 taken, 1 refused, 2 overflow
    int16_t n;
  } cases[] = {
      {"3", 0, 3},        {" 7 ", 0, 7},          {"", 0, 0},          {"   ", 0, 0},
      {"3.6", 0, 4},      {"-3.6", 0, -4},        {"2.5", 0, 2},       {".5", 0, 0},
      {"1e3", 0, 1000},   {"1D2", 0, 100},        {"+5", 0, 5},        {"-32768", 0, -32768},
      {"32767", 0, 32767}, {"32768", 2, 0},       {"-32769", 2, 0},    {"1e10", 2, 0},
      {"1e999", 2, 0},    {"abc", 1, 0},          {"12a", 1, 0},       {"3,4", 1, 0},
      {"3 4", 1, 0},      {".", 1, 0},            {"-", 1, 0},         {"1e", 1, 0},
      {"\"3\"", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.line + "\"");
    int16_t n = -99;
    EXPECT_EQ(parse_int_item(c.line, n), c.result);
    if (c.result == 0) {
      EXPECT_EQ(n, c.n);
    }
  }
}

TEST(LineInput, ATextIsEchoedAndTrimmed) {
  Pc p;
  p.con.locate(15, 30);
  p.keys.type("  y  ").enter();
  EXPECT_EQ(p.con.input_text("ARE YOU SURE? "), "y");
  EXPECT_EQ(p.chars(15, 30, 19), "ARE YOU SURE?   y  ");
  EXPECT_EQ(p.cursor(), std::make_pair(16, 1));
}

TEST(LineInput, ARefusedLineIsTypedAgainAfterThePrompt) {
  Pc p;
  p.con.locate(15, 30);
  p.keys.type("y,n").enter().type("n").enter();
  EXPECT_EQ(p.con.input_text("Q? "), "n");
  EXPECT_EQ(p.chars(15, 30, 6), "Q? y,n");
  EXPECT_EQ(p.row(16), padded("Redo from start"));
  EXPECT_EQ(p.row(17), padded("Q? n"));
  EXPECT_EQ(p.cursor(), std::make_pair(18, 1));
}

TEST(LineInput, WholeNumbersRefusedWithOverflowAndRedo) {
  Pc p;
  p.keys.type("99999").enter().type("abc").enter().type("3.6").enter();
  EXPECT_EQ(p.con.input_int("HOW MANY COPIES? "), 4);
  const char* rows[] = {"HOW MANY COPIES? 99999", "Overflow", "Redo from start", "HOW MANY COPIES? abc",
                        "Redo from start", "HOW MANY COPIES? 3.6"};
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r + 1);
    EXPECT_EQ(p.row(r + 1), padded(rows[r]));
  }
}

TEST(LineInput, AnEmptyLineIsZero) {
  Pc p;
  p.keys.enter();
  EXPECT_EQ(p.con.input_int(), 0);
  EXPECT_EQ(p.cursor(), std::make_pair(2, 1));
}

TEST(LineInput, BackspaceCorrectsAcrossTheStartOfARow) {
  Pc p;
  p.con.locate(3, 78);
  // a b c on row 3 (columns 78 to 80), d on row 4; two Backspaces leave "ab".
  p.keys.type("abcd\b\b").type("Z").enter();
  EXPECT_EQ(p.con.read_line(), "abZ");
  EXPECT_EQ(p.chars(3, 78, 3), "abZ");
  EXPECT_EQ(p.chars(4, 1, 2), "  ");
  EXPECT_EQ(p.cursor(), std::make_pair(5, 1));
}

TEST(LineInput, BackspaceOnTheLastCellOfTheBottomRow) {
  Pc p;
  p.con.locate(25, 79);
  p.keys.type("ab\bc").enter();
  EXPECT_EQ(p.con.read_line(), "ac");
  // Enter on the bottom row scrolls the line up.
  EXPECT_EQ(p.chars(24, 79, 2), "ac");
}

TEST(LineInput, BackspaceOnAnEmptyLineDoesNothing) {
  Pc p;
  p.con.locate(2, 5);
  p.con.print("P");
  p.keys.type("\b\bx").enter();
  EXPECT_EQ(p.con.read_line(), "x");
  EXPECT_EQ(p.chars(2, 5, 2), "Px");
}

TEST(LineInput, ExtendedAndControlKeysAreIgnored) {
  Pc p;
  p.keys.type("a").ext(pc::kScanUp).ext(pc::kScanF7).type("\t\x1b").type("b").enter();
  EXPECT_EQ(p.con.read_line(), "ab");
  EXPECT_EQ(p.chars(1, 1, 3), "ab ");
}

TEST(LineInput, ALineHoldsAtMost255Characters) {
  Pc p;
  p.keys.type(std::string(300, 'x')).enter();
  EXPECT_EQ(p.con.read_line(), std::string(255, 'x'));
  EXPECT_EQ(p.chars(4, 15, 2), "x ");
}

TEST(LineInput, RefusalsOnTheBottomRowScrollTheScreen) {
  Pc p;
  p.con.locate(25, 1);
  p.keys.type("y,n").enter().type("n").enter();
  EXPECT_EQ(p.con.input_text("P? "), "n");
  EXPECT_EQ(p.row(22), padded("P? y,n"));
  EXPECT_EQ(p.row(23), padded("Redo from start"));
  EXPECT_EQ(p.row(24), padded("P? n"));
  EXPECT_EQ(p.row(25), padded(""));
}

TEST(LineInput, TheCursorIsShownForTheLineAndHiddenAgainAfter) {
  Pc p;
  pc::testing::Watch watch(p);
  std::vector<bool> seen;  // whether the cursor is on each time the program waits
  watch.on_wait = [&](pc::Machine& m, pc::FrontEnd::Wait) { seen.push_back(m.cursor_visible()); };
  p.con.show_cursor(false);
  p.keys.type("a").enter();
  EXPECT_EQ(p.con.read_line(), "a");
  EXPECT_EQ(seen, std::vector<bool>({true, true}));
  EXPECT_FALSE(p.machine.cursor_visible());
}

// ---- Clock texts ----

TEST(ConsoleClock, DateAndTimeTexts) {
  std::tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 11;
  start.tm_mday = 31;
  start.tm_hour = 23;
  start.tm_min = 59;
  start.tm_sec = 58;
  Pc p(start);
  EXPECT_EQ(p.con.date_text(), "12-31-2026");
  EXPECT_EQ(p.con.time_text(), "23:59:58");
  p.clock.advance_to(int64_t{2500} * 1000000);
  EXPECT_EQ(p.con.date_text(), "01-01-2027");
  EXPECT_EQ(p.con.time_text(), "00:00:00");
  p.clock.advance_to(int64_t{3663} * 1000000000);
  EXPECT_EQ(p.con.time_text(), "01:01:01");
}

// ---- Printer ----

TEST(ConsolePrinter, LinesNumbersAndColumns) {
  Pc p;
  p.con.lprint("AB");
  EXPECT_EQ(p.con.lpos(), 3);
  p.con.lprint_tab(10);
  p.con.lprint_number(5);
  p.con.lprint_line();
  p.con.lprint("\x12");
  p.con.lprint_line();
  p.con.lprint("LONGER");
  p.con.lprint_tab(3);  // past it: the next line
  p.con.lprint_line("x");
  EXPECT_EQ(p.printer.bytes(), "AB" + std::string(7, ' ') + " 5 \r\n\x12\r\nLONGER\r\n  x\r\n");
  p.con.end_print_job();
  p.con.end_print_job();
  EXPECT_EQ(p.printer.jobs(), 1);
}

// Where the print head stands after a piece: a return takes it to column 1,
// a backspace one back but not past 1, a control character nowhere; short
// pieces and long ones alike. Pieces longer than a word are looked at eight
// bytes at a time: a control character in any place, beside a blank or a
// byte above 0x7F, still takes no column, and the bytes on either side of
// 0x20 are told apart.
TEST(ConsolePrinter, ThePrintHeadFollowsEachPiece) {
  struct Case {
    std::string label;
    std::string piece;
    int col;
  };
  const std::string long_text(40, 'x');
  std::vector<Case> cases = {
      {"a word", "ABCD", 5},
      {"a control character takes no column", "A\x12" "B", 3},
      {"a backspace goes one back", "ABC\b", 3},
      {"a backspace over the text", "AB\b\bC", 2},
      {"no further back than column 1", "\b\bA", 2},
      {"a return goes to column 1", "ABC\rD", 2},
      {"a long piece", long_text, 41},
      {"a long piece with a backspace", long_text + "\b", 40},
      {"a long piece after a return", "AB\r" + long_text, 41},
      {"blanks and bytes above 0x7F are printed", std::string(9, ' ') + "\x7f\x80\xa0\xdf\xe0\xff" + std::string(9, '!'), 25},
      {"0x1F is a control character, 0x20 is not", std::string(8, '\x20') + std::string(8, '\x1f'), 9},
      {"a control character after bytes above 0x7F", "\xff\xff\xff\xff\xff\xff\xff\x01" "ABCDEFGH", 16},
  };
  for (size_t at = 0; at < 17; ++at) {
    std::string piece(17, 'x');
    piece[at] = '\x0c';
    cases.push_back({"a form feed at byte " + std::to_string(at), piece, 17});
    piece[at] = '\b';
    cases.push_back({"a backspace at byte " + std::to_string(at), piece, at == 0 ? 17 : 16});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.con.lprint(c.piece);
    EXPECT_EQ(p.con.lpos(), c.col);
  }
}

// A line of pieces sends the bytes that lprint_tab, lprint and lprint_line
// would, one piece after another, and leaves the print head where they do:
// blanks up to each tab, a line end first where the head is past it, and
// the column counted over returns and backspaces in the pieces. A printer
// that fails in the middle takes the same bytes and fails the same way.
TEST(ConsolePrinter, ALineOfPiecesIsThePiecesOneAfterAnother) {
  struct Case {
    const char* label;
    std::string start;  // printed before the line
    std::vector<std::pair<int, std::string>> pieces;
    long fail_after;  // -1: the printer takes everything
  };
  const Case cases[] = {
      {"a name, dots and a tag", "", {{0, "UNIT 1                   "}, {27, "....."}, {60, "YES"}}, -1},
      {"a piece that ends past the next tab", "", {{0, std::string(30, 'N')}, {27, "..."}, {60, "NO"}}, -1},
      {"a piece that ends on the tab", "", {{0, std::string(26, 'N')}, {27, "..."}}, -1},
      {"a return and backspaces in a piece", "", {{0, "ABCDEFGHIJ\rAB\b\b\bC"}, {5, "X"}, {9, "Y"}}, -1},
      {"a start past column 1", "PRINTED BEFORE", {{0, "Z"}, {10, "T"}}, -1},
      {"a tab behind the start", "PRINTED BEFORE", {{4, "T"}}, -1},
      {"a tab of column 1", "", {{1, "A"}, {1, "B"}}, -1},
      {"an empty piece", "", {{0, ""}, {8, ""}, {12, "E"}}, -1},
      {"a failure in the blanks", "", {{0, "NAME"}, {27, "...."}}, 10},
      {"a failure in the last piece", "", {{0, "NAME"}, {27, "...."}}, 28},
      {"a failure in the line end", "", {{0, "NAME"}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pc one_by_one, as_one;
    for (Pc* p : {&one_by_one, &as_one}) {
      p->con.lprint(c.start);
      if (c.fail_after >= 0) p->printer.fail_after(c.fail_after);
    }
    int code_one_by_one = 0, code_as_one = 0;
    try {
      for (const auto& [tab, text] : c.pieces) {
        if (tab != 0) one_by_one.con.lprint_tab(tab);
        one_by_one.con.lprint(text);
      }
      one_by_one.con.lprint_line();
    } catch (const Failure& f) {
      code_one_by_one = f.code;
    }
    std::vector<Console::PrintPiece> pieces;
    for (const auto& [tab, text] : c.pieces) pieces.push_back({tab, text});
    try {
      switch (pieces.size()) {
        case 1: as_one.con.lprint_pieces_line({pieces[0]}); break;
        case 2: as_one.con.lprint_pieces_line({pieces[0], pieces[1]}); break;
        default: as_one.con.lprint_pieces_line({pieces[0], pieces[1], pieces[2]}); break;
      }
    } catch (const Failure& f) {
      code_as_one = f.code;
    }
    EXPECT_EQ(as_one.printer.bytes(), one_by_one.printer.bytes());
    EXPECT_EQ(as_one.con.lpos(), one_by_one.con.lpos());
    EXPECT_EQ(code_as_one, code_one_by_one);
    EXPECT_EQ(code_as_one != 0, c.fail_after >= 0);
    EXPECT_EQ(as_one.con.in_print_job(), one_by_one.con.in_print_job());
    if (c.fail_after < 0) {
      EXPECT_EQ(as_one.con.lpos(), 1);
    }
  }
}

TEST(ConsolePrinter, AFailingPrinterAbandonsTheJob) {
  struct Case {
    const char* label;
    uint8_t status;
    int code;
  } cases[] = {
      {"out of paper", 0x38, kOutOfPaper},
      {"time-out", 0x11, kDeviceTimeout},
      {"I/O error", 0x18, kDeviceFault},
      {"not selected", 0x00, kDeviceFault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.printer.fail_after(2, c.status);
    try {
      p.con.lprint_line("ABCD");
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.code, c.code);
    }
    EXPECT_EQ(p.printer.bytes(), "AB");
    EXPECT_EQ(p.printer.jobs(), 1);
    EXPECT_FALSE(p.con.in_print_job());
  }
}

TEST(ConsolePrinter, AJobLeftMidLineLeavesTheHeadWhereItStopped) {
  // A tape that ends after an operator: on one continuous paper the next job
  // goes on from there; a printer that starts each job on a page of its own
  // starts it at the left margin.
  struct Case {
    const char* label;
    bool separate;
    int blanks;
  } cases[] = {{"continuous paper", false, 2}, {"a page per job", true, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Pc p;
    p.printer.set_separate_jobs(c.separate);
    p.con.lprint_tab(9);
    p.con.lprint("+");
    p.con.end_print_job();
    p.printer.clear();
    p.con.lprint_tab(12);
    p.con.lprint("7");
    EXPECT_EQ(p.printer.bytes(), std::string(static_cast<size_t>(c.blanks), ' ') + "7");
  }
}

TEST(ConsolePrinter, EndingAJobEndsBytesSentAroundTheConsole) {
  // The printer test writes straight to the printer; its bytes must not wait
  // in an open job for the next report.
  Pc p;
  p.printer.send(' ');
  p.printer.send(8);
  p.con.end_print_job();
  EXPECT_EQ(p.printer.jobs(), 1);
}

TEST(ConsolePrinter, AbandoningAJobEndsItQuietly) {
  Pc p;
  p.con.abandon_print_job();
  EXPECT_EQ(p.printer.jobs(), 0);
  p.con.lprint("half a report");
  p.con.abandon_print_job();
  EXPECT_EQ(p.printer.jobs(), 1);
  EXPECT_FALSE(p.con.in_print_job());
}

// ---- Files of records ----

TEST(ConsoleRecords, ReadAheadInBlocksSeesWritesThroughTheSameFile) {
  constexpr int kLen = 401, kCount = 300;
  std::string bytes;
  for (int i = 1; i <= kCount; ++i) bytes += std::string(kLen, static_cast<char>(i % 200 + 1));
  bytes += "partial";
  Pc p;
  p.fs.put("R", bytes);
  auto record = [&](int f, int n) {
    std::string out(kLen, '?');
    p.con.get_record(f, n, reinterpret_cast<uint8_t*>(out.data()));
    return out;
  };
  int f = p.con.open_records("R", kLen);
  const long ops = p.fs.operations();
  for (int n = 1; n <= kCount; ++n) ASSERT_EQ(record(f, n), std::string(kLen, static_cast<char>(n % 200 + 1))) << n;
  const long reads = p.fs.operations() - ops;
  EXPECT_LE(reads, static_cast<long>(kCount * kLen / Console::kReadAhead + 1)) << "a read per block";
  EXPECT_EQ(record(f, kCount + 1), "partial" + std::string(kLen - 7, '\0'));
  EXPECT_EQ(record(f, kCount + 2), std::string(kLen, '\0'));
  // A record written, and the file cut, through the same file number: read back as they are now.
  const std::string changed(kLen, 'W');
  p.con.put_record(f, 5, reinterpret_cast<const uint8_t*>(changed.data()));
  EXPECT_EQ(record(f, 5), changed);
  EXPECT_EQ(record(f, 4), std::string(kLen, static_cast<char>(5)));
  p.con.set_file_size(f, 3 * kLen);
  EXPECT_EQ(record(f, 3), std::string(kLen, static_cast<char>(4)));
  EXPECT_EQ(record(f, 4), std::string(kLen, '\0'));
  p.con.close(f);
  EXPECT_EQ(p.fs.contents("R").substr(0, kLen), std::string(kLen, static_cast<char>(2)));
}

TEST(Failures, MessagesAndStatusBytes) {
  EXPECT_STREQ(failure_message(kFileNotFound), "File not found");
  EXPECT_STREQ(failure_message(kOutOfPaper), "Out of paper");
  EXPECT_STREQ(Failure(kDiskFull).what(), "Disk full");
  EXPECT_EQ(failure_for_printer_status(0x90), 0);
  EXPECT_EQ(failure_for_printer_status(0xD0), 0);
  EXPECT_EQ(failure_for_errno(ENOENT), kFileNotFound);
  EXPECT_EQ(failure_for_errno(ENOSPC), kDiskFull);
  EXPECT_EQ(failure_for_errno(EACCES), kPermissionDenied);
}

}  // namespace
}  // namespace console
