// The console services: the text screen with its cursor and wrap, keys,
// line input, date and time texts, and the print and file channels.
#include "console/console.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios.h"

namespace console {

// ---- Screen ----

void Console::cls() {
  int page = pc.active_page();
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc.columns(); ++c) pc.set_cell(page, r, c, pc::kBlankCell);
  pc.set_cursor(page, 0, 0);
  wrap_pending_ = false;
}

void Console::locate(int row, int col) {
  int page = pc.active_page();
  int r = row > 0 ? row - 1 : pc.cursor_row(page);
  int c = col > 0 ? col - 1 : pc.cursor_col(page);
  pc.set_cursor(page, r, c);
  wrap_pending_ = false;
}

void Console::show_cursor(bool shown) { pc.set_cursor_visible(shown); }

void Console::cursor_shape(int start, int end) { pc.set_cursor_shape(start, end); }

int Console::csrlin() { return pc.cursor_row(pc.active_page()) + 1; }

int Console::pos() { return pc.cursor_col(pc.active_page()) + 1; }

bool Console::wrap_due() {
  if (!wrap_pending_) return false;
  int page = pc.active_page();
  // Anything that moved the cursor since the last column was written cancels the wrap.
  if (page != wrap_page_ || pc.cursor_row(page) != wrap_row_ || pc.cursor_col(page) != pc.columns() - 1) wrap_pending_ = false;
  return wrap_pending_;
}

void Console::new_line() {
  wrap_pending_ = false;
  int page = pc.active_page();
  int row = pc.cursor_row(page) + 1;
  if (row >= pc::kRows) {
    // A line end on the bottom row scrolls the screen up by one row.
    for (int r = 0; r + 1 < pc::kRows; ++r)
      for (int c = 0; c < pc.columns(); ++c) pc.set_cell(page, r, c, pc.cell(page, r + 1, c));
    for (int c = 0; c < pc.columns(); ++c) pc.set_cell(page, pc::kRows - 1, c, pc::kBlankCell);
    row = pc::kRows - 1;
  }
  pc.set_cursor(page, row, 0);
}

void Console::put_char(uint8_t ch) {
  if (wrap_due()) new_line();
  int page = pc.active_page();
  int row = pc.cursor_row(page), col = pc.cursor_col(page);
  pc.set_cell(page, row, col, static_cast<uint16_t>(ch | (kNormalAttr << 8)));
  if (col + 1 < pc.columns()) {
    pc.set_cursor(page, row, col + 1);
  } else {
    // The cursor stays on the last column until the next character or line
    // end, so that a line of exactly 80 characters takes one row.
    wrap_pending_ = true;
    wrap_page_ = page;
    wrap_row_ = row;
  }
}

void Console::settle() {
  // Above the bottom row the cursor goes on to the next row at once; on the
  // bottom row that would scroll, which only the next character may do.
  if (wrap_due() && pc.cursor_row(pc.active_page()) + 1 < pc::kRows) new_line();
}

void Console::print(std::string_view text) {
  for (char ch : text) put_char(static_cast<uint8_t>(ch));
  settle();
}

void Console::print_line(std::string_view text) {
  for (char ch : text) put_char(static_cast<uint8_t>(ch));
  new_line();
}

void Console::print_number(int64_t n, bool line_end) {
  std::string t = num_text(n) + " ";
  if (line_end) print_line(t);
  else print(t);
}

// ---- Keys ----

namespace {

std::string key_text(const std::optional<pc::PcKey>& k) {
  if (!k) return {};
  if (k->ch == 0) return std::string("\0", 1) + static_cast<char>(k->scan);
  return std::string(1, static_cast<char>(k->ch));
}

}  // namespace

std::string Console::inkey() { return key_text(pc.read_key()); }

std::string Console::inkey_number() {
  auto k = pc.read_key();
  if (k && k->ch != 0 && k->scan == pc::kScanKeypadDecimal) return ".";
  return key_text(k);
}

// ---- Line input ----

std::string Console::read_line() {
  std::string line;
  bool was_shown = pc.cursor_visible();
  show_cursor(true);
  for (;;) {
    pc::PcKey k = pc.wait_key();
    if (k.ch == 0) continue;  // extended keys have no place in a typed line
    if (k.ch == pc::kEnter) break;
    if (k.ch == pc::kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
      int page = pc.active_page();
      int row = pc.cursor_row(page), col = pc.cursor_col(page);
      if (wrap_due()) {
        // The last character stands under the cursor, on the last column.
        wrap_pending_ = false;
      } else if (col > 0) {
        col -= 1;
      } else if (row > 0) {
        row -= 1;
        col = pc.columns() - 1;
      }
      pc.set_cursor(page, row, col);
      pc.set_cell(page, row, col, static_cast<uint16_t>(' ' | (kNormalAttr << 8)));
      continue;
    }
    if (k.ch < 0x20) continue;
    if (line.size() >= kLineLimit) continue;
    line += static_cast<char>(k.ch);
    put_char(k.ch);
    settle();
  }
  new_line();
  show_cursor(was_shown);
  return line;
}

bool parse_text_item(std::string_view line, std::string& out) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string item;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      item = std::string(line.substr(i + 1));
      i = line.size();
    } else {
      item = std::string(line.substr(i + 1, close - i - 1));
      i = close + 1;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size()) return false;
  } else {
    size_t comma = line.find(',', i);
    if (comma != std::string_view::npos) return false;
    item = std::string(line.substr(i));
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
  }
  out = item;
  return true;
}

int parse_int_item(std::string_view line, int16_t& out) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  blanks();
  if (i == line.size()) {
    out = 0;
    return 0;
  }
  std::string num;
  if (line[i] == '-') num += line[i++];
  else if (line[i] == '+') ++i;
  bool digits = false;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    num += line[i++];
    digits = true;
  }
  if (i < line.size() && line[i] == '.') {
    num += line[i++];
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      num += line[i++];
      digits = true;
    }
  }
  if (!digits) return 1;
  if (i < line.size() && std::strchr("eEdD", line[i])) {
    std::string e = "e";
    size_t j = i + 1;
    if (j < line.size() && (line[j] == '-' || line[j] == '+')) e += line[j++];
    bool ed = false;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
      e += line[j++];
      ed = true;
    }
    if (!ed) return 1;
    num += e;
    i = j;
  }
  blanks();
  if (i < line.size()) return 1;
  double v = 0;
  auto read = std::from_chars(num.data(), num.data() + num.size(), v);
  if (read.ec == std::errc::result_out_of_range) {
    if (num.find("e-") == std::string::npos) return 2;
    v = 0;  // so small that it is 0
  }
  v = std::nearbyint(v);
  if (!(v >= -32768 && v <= 32767)) return 2;
  out = static_cast<int16_t>(v);
  return 0;
}

std::string Console::input_text(std::string_view prompt) {
  for (;;) {
    print(prompt);
    std::string out;
    if (parse_text_item(read_line(), out)) return out;
    print_line("Redo from start");
  }
}

int16_t Console::input_int(std::string_view prompt) {
  for (;;) {
    print(prompt);
    int16_t out = 0;
    int r = parse_int_item(read_line(), out);
    if (r == 0) return out;
    if (r == 2) print_line("Overflow");
    print_line("Redo from start");
  }
}

// ---- Clock ----

namespace {

// n (not negative) in at least `width` digits, zeros in front. The menu
// reads the clock at every look for a key: no formatter of stdio's for it.
void put_padded(std::string& out, int n, size_t width) {
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  size_t len = static_cast<size_t>(r.ptr - buf);
  if (len < width) out.append(width - len, '0');
  out.append(buf, len);
}

}  // namespace

std::string Console::date_text() {
  std::tm t = pc.local_time();
  std::string s;
  put_padded(s, t.tm_mon + 1, 2);
  s += '-';
  put_padded(s, t.tm_mday, 2);
  s += '-';
  put_padded(s, t.tm_year + 1900, 4);
  return s;
}

std::string Console::time_text() {
  std::tm t = pc.local_time();
  std::string s;
  put_padded(s, t.tm_hour, 2);
  s += ':';
  put_padded(s, t.tm_min, 2);
  s += ':';
  put_padded(s, t.tm_sec, 2);
  return s;
}

// ---- Printer ----

namespace {

// True when a byte of text is a control character (below a blank), looked
// at eight bytes at a time: a byte below 0x20 is one whose subtraction of
// 0x20 borrows while its own high bit is clear.
bool has_control(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    if ((x - kOnes * 0x20) & ~x & kHighBits) return true;
  }
  for (; i < text.size(); ++i)
    if (static_cast<uint8_t>(text[i]) < 0x20) return true;
  return false;
}

// Where the print head stands after text from column col: a carriage return
// takes it to column 1, a printed character one on, a backspace one back
// (not past column 1). Text of printed characters alone, nearly all there
// is, moves it by its length.
int head_after(int col, std::string_view text) {
  if (!has_control(text)) return col + static_cast<int>(text.size());
  if (const void* cr = memrchr(text.data(), '\r', text.size())) {
    col = 1;
    text.remove_prefix(static_cast<size_t>(static_cast<const char*>(cr) - text.data()) + 1);
  }
  for (char ch : text) {
    auto byte = static_cast<uint8_t>(ch);
    if (byte == 8) col = col > 1 ? col - 1 : 1;
    else if (byte >= 0x20) ++col;
  }
  return col;
}

}  // namespace

void Console::lprint(std::string_view text) {
  if (text.empty()) return;
  send_to_printer(text);
  print_col_ = head_after(print_col_, text);
}

void Console::send_to_printer(std::string_view text) {
  in_print_job_ = true;
  unsigned st = pc.printer().send_text(text);
  if (!pc::printer_took(st)) {
    // The job is abandoned; what went out stays printed. The next job
    // starts at the left margin.
    in_print_job_ = false;
    print_col_ = 1;
    pc.printer().end_job();
    fail(failure_for_printer_status(st), "LPT1");
  }
}

void Console::lprint_line(std::string_view text) {
  // A short line and its line end go out as one.
  char line[130];
  if (text.size() + 2 > sizeof line) {
    lprint(text);
    lprint("\r\n");
    return;
  }
  if (!text.empty()) std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\r';
  line[text.size() + 1] = '\n';
  lprint(std::string_view(line, text.size() + 2));
}

void Console::lprint_pieces_line(std::initializer_list<PrintPiece> pieces) {
  std::string& line = print_line_;
  line.clear();
  int col = print_col_;
  for (const PrintPiece& p : pieces) {
    if (p.tab != 0) {
      if (col > p.tab) {
        line += "\r\n";
        col = 1;
      }
      if (col < p.tab) {
        line.append(static_cast<size_t>(p.tab - col), ' ');
        col = p.tab;
      }
    }
    line += p.text;
    col = head_after(col, p.text);
  }
  line += "\r\n";
  send_to_printer(line);
  print_col_ = 1;
}

void Console::lprint_number(int64_t n) { lprint(num_text(n) + " "); }

void Console::lprint_tab(int col) {
  if (print_col_ > col) lprint("\r\n");
  static constexpr std::string_view kBlanks = "                                                                ";
  while (print_col_ < col) lprint(kBlanks.substr(0, std::min<size_t>(kBlanks.size(), static_cast<size_t>(col - print_col_))));
}

void Console::hold_print_job() {
  in_print_job_ = true;
  pc.printer().hold_job();
}

void Console::end_print_job() {
  // The printer test's blank and backspace go around the console and end
  // with this job too.
  in_print_job_ = false;
  // A job on a page of its own leaves no print head behind.
  if (pc.printer().separate_jobs()) print_col_ = 1;
  unsigned st = pc.printer().end_job();
  if (int code = failure_for_printer_status(st)) fail(code, "LPT1");
}

void Console::abandon_print_job() {
  if (!in_print_job_) return;
  in_print_job_ = false;
  print_col_ = 1;
  pc.printer().end_job();
}

}  // namespace console
