// The terminal front end. The video page is the truth: each frame hands the
// page to the screen writer, which sends only the cells that changed, in one
// write, from the terminal's own description (terminfo). Keys are read as raw
// bytes and decoded by the key decoder, so one table decides what every
// sequence means. Nothing else in the program writes to the terminal:
// standard error goes to a log file while the screen is up.
#define NCURSES_NOMACROS 1
#include "host/terminal/terminal.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/cp437.h"
#include "host/terminal/decimal_key.h"
#include "host/terminal/keydecode.h"
#include "pc/machine.h"
#include "host/terminal/keyboard_lights.h"
#include "host/terminal/stderr_log.h"
#include "host/terminal/terminal_glyphs.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_signals.h"
#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_style.h"
#include "host/terminal/terminal_title.h"

namespace host {

using pc::cp437_to_unicode;
using namespace pc::keys;
using pc::kColumns;
using pc::kRows;

namespace {

// The keys a terminal's description names, beyond the built-in sequences.
struct NamedKey {
  const char* cap;
  PcKey key;
};
constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", ext_key(kScanUp)},        {"kcud1", ext_key(kScanDown)},     {"kcub1", ext_key(kScanLeft)},
    {"kcuf1", ext_key(kScanRight)},     {"khome", ext_key(kScanHome)},     {"kend", ext_key(kScanEnd)},
    {"kich1", ext_key(kScanIns)},       {"kdch1", ext_key(kScanDel)},      {"kcbt", ext_key(kScanShiftTab)},
    {"kf7", ext_key(kScanF7)},          {"kLFT5", ext_key(kScanCtrlLeft)}, {"kRIT5", ext_key(kScanCtrlRight)},
    {"kEND5", ext_key(kScanCtrlEnd)},
};

const char* cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == 0) return nullptr;
  return s;
}

int64_t env_ms(const char* name, int64_t fallback, int64_t max) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != 0 || n < 0) return fallback;
  return std::min<int64_t>(n, max);
}

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kBusyFrameNs = 100 * kMs;
constexpr int64_t kLockLookNs = 55 * kMs;
// A look for keys this soon after the last one (a wait's, which sleeps on the
// input) would find what it found: only a loop that polls without waiting
// looks again, this often at most.
constexpr int64_t kInputLookNs = 2 * kMs;

// Sends a control sequence of our own straight to the terminal, after
// whatever standard output still holds, so that the order is kept.
void emit(const char* s) {
  std::fflush(stdout);
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

struct Terminal::Impl {
  TerminalOptions options;
  bool described = false;  // the terminal's description is loaded
  bool up = false;
  bool utf8 = true;
  term::Depth depth = term::Depth::kMono;
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  bool input_gone = false;
  int64_t input_looked_ns = INT64_MIN / 2;  // the last look at the input, on the machine's clock

  // What each code shows as on the screen: a character the terminal can
  // show, or else a line-drawing or ASCII stand-in; and in the frame left
  // behind at the end, which has no line drawing.
  std::array<term::GlyphBytes, 256> glyphs;
  std::array<std::string, 256> frame_glyphs;

  std::unique_ptr<term::ScreenWriter> writer;
  struct Cursor {  // the cursor as the machine has it
    bool visible;
    int start, end, row, col;
    bool operator==(const Cursor&) const = default;
  };
  term::Page shown_cells{};  // what the last frame showed
  Cursor shown_cursor{};
  term::Layout shown_layout;
  bool writer_current = false;  // the terminal shows shown_cells and shown_cursor
  uint64_t shown_writes = 0;    // the machine's screen writes when they were read
  std::vector<uint16_t> frame;  // the cells to show, as laid out on the terminal's rows
  std::string out;  // what one frame sends, in one write
  int lines = 0, cols = 0;  // the terminal's size
  bool too_small = false;
  std::string notice_shown;  // the too-small notice on the screen, for its size
  // The last frame, or the end of the last wait if later: a program that
  // has just waited is not busy, and its next wait shows the screen anyway.
  int64_t last_render_ns = 0;
  int cursor_sent = -1;  // the cursor shape last set, as a CursorShape
  bool shape_changed = false;
  int cursor_vis = -1;  // as show_cursor() last set it; -1 not known
  const char* set_shape_cap = nullptr;
  const char* reset_shape_cap = nullptr;
  bool linux_console = false;
  bool alt_mode_asked = false;
  term::TitleBytes title;  // the window's title, and what puts the one before it back

  bool vt_locks = false;
  term::LockFollower locks;

  int saved_stderr = -1;
  std::string log_path;

  void start();
  void take_terminal();
  void set_modes();
  void set_up_colours();
  void learn_keys();
  void learn_cursor_and_alt();
  void set_title();
  void build_glyphs();
  void prepare_crash_reset();
  void give_back();
  void check_stop();
  void handle_resize();
  void render(Machine& pc);
  void send();
  void set_cursor(Machine& pc, int page, const term::Layout& layout);
  void put_shape(term::CursorShape shape);
  void show_cursor(int how);
  void read_input(Machine& pc);
  void wait_input(Machine& pc, int64_t timeout_ns);
  void deliver(Machine& pc);
  void follow_locks(Machine& pc);
  std::string frame_text(Machine& pc);
};

// Each step does one thing; the order matters where a step uses what an
// earlier one set up (the terminal description, the locale, the log).
void Terminal::Impl::start() {
  take_terminal();
  set_modes();
  set_up_colours();
  build_glyphs();
  learn_keys();
  learn_cursor_and_alt();
  set_title();
  saved_stderr = send_stderr_to_log(log_path);
  int locks_now = 0;
  vt_locks = read_console_locks(STDIN_FILENO, locks_now);
  prepare_crash_reset();
  signals::install();
  writer = std::make_unique<term::ScreenWriter>(term::caps_of_description(), depth, glyphs);
  signals::g_resized = 1;
  handle_resize();
}

// The locale, the checks that there is a terminal, and its terminfo description.
void Terminal::Impl::take_terminal() {
  // What the program takes from the user's locale: the character set of the
  // terminal, the decimal key, and the language of the system's own error
  // texts. The other categories are never read, so never loaded.
  for (int category : {LC_CTYPE, LC_NUMERIC, LC_MESSAGES}) std::setlocale(category, "");
  utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  decoder = KeyDecoder(KeyDecoder::Options{utf8, env_ms("ESCDELAY", 25, 1000) * kMs, locale_decimal_comma()});

  if (const char* t = std::getenv("TERM"); t == nullptr || *t == 0)
    throw std::runtime_error("no terminal type: TERM is not set");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  signals::g_have_tty = tcgetattr(STDIN_FILENO, &signals::g_saved_tty) == 0;

  use_extended_names(TRUE);
  if (!term::load_description(STDOUT_FILENO))
    throw std::runtime_error(std::string("unknown terminal type ") + std::getenv("TERM") +
                             " (set TERM to your terminal's type)");
  described = true;
  if (!cap("cup"))
    throw std::runtime_error(std::string("the terminal type ") + std::getenv("TERM") + " cannot place text on the screen");
  up = true;
  // The screen of its own, where the terminal has one; the shell's comes back at the end.
  if (const char* s = cap("smcup")) emit(s);
  if (const char* s = cap("enacs")) emit(s);
}

// Raw bytes in. Ctrl+C is a key, as on the PC, so a slip never ends the
// program in the middle of a field; Ctrl+Z still suspends it for a shell
// that can take it back.
void Terminal::Impl::set_modes() {
  if (!signals::g_have_tty) return;
  termios t = signals::g_saved_tty;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VINTR] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  signals::g_program_tty = t;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
}

// The colour depth, and a pair for every PC foreground on every background.
// Every cell names its colours, grey on black for the PC's normal text,
// whatever the terminal's default.
void Terminal::Impl::set_up_colours() {
  if (options.mono || !cap("setaf") || !cap("setab")) return;
  int colours = tigetnum("colors"), pairs = tigetnum("pairs");
  if (colours >= 16 && pairs >= term::pairs_needed(term::Depth::k16)) depth = term::Depth::k16;
  else if (colours >= 8 && pairs >= term::pairs_needed(term::Depth::k8)) depth = term::Depth::k8;
}

// The keys the terminal's description names, beyond the built-in sequences.
void Terminal::Impl::learn_keys() {
  use_extended_names(TRUE);
  for (const auto& k : kNamedKeys)
    if (const char* s = cap(k.cap)) decoder.add(s, k.key);
}

// How to set the cursor's shape, and Alt+letter as Esc and the letter.
void Terminal::Impl::learn_cursor_and_alt() {
  set_shape_cap = cap("Ss");
  reset_shape_cap = cap("Se");
  const char* term_name = std::getenv("TERM");
  linux_console = std::strncmp(term_name, "linux", 5) == 0;
  if (!linux_console) {
    // xterm's metaSendsEscape, its old value kept.
    emit("\x1b[?1036s\x1b[?1036h");
    alt_mode_asked = true;
  }
}

// The window's title names the books, where the terminal has a title.
void Terminal::Impl::set_title() {
  term::TitleCaps caps;
  caps.term = std::getenv("TERM");
  caps.hs = tigetflag("hs") > 0;
  if (const char* s = cap("tsl")) caps.tsl = tiparm(s, 0);
  if (const char* s = cap("fsl")) caps.fsl = s;
  if (const char* s = cap("dsl")) caps.dsl = s;
  title = term::title_bytes(options.title, caps, utf8);
  if (!title.set.empty()) emit(title.set.c_str());
}

void Terminal::Impl::build_glyphs() {
  const char* acsc = cap("smacs") ? cap("acsc") : nullptr;
  choose_glyphs(utf8, acsc, glyphs, frame_glyphs);
}

void Terminal::Impl::prepare_crash_reset() {
  std::string r;
  if (reset_shape_cap) r += reset_shape_cap;
  else if (!linux_console) r += "\x1b[0 q";
  if (alt_mode_asked) r += "\x1b[?1036r";
  r += title.put_back;
  if (const char* s = cap("sgr0")) r += s;
  if (const char* s = cap("rmcup")) r += s;
  if (const char* s = cap("cnorm")) r += s;
  r += "\r\n";
  signals::set_reset_bytes(r);
}

void Terminal::Impl::give_back() {
  if (!up) {
    if (described) term::unload_description();
    described = false;
    return;
  }
  if (shape_changed) {
    if (reset_shape_cap) emit(reset_shape_cap);
    else if (!linux_console) emit("\x1b[0 q");
  }
  if (alt_mode_asked) emit("\x1b[?1036r");
  // Plain text, the cursor shown, at the foot of the screen, then the shell's own screen.
  std::string bye;
  if (writer) {
    writer->plain(bye);
    if (lines > 0) writer->move_to(lines - 1, 0, bye);
  } else if (const char* s = cap("sgr0")) {
    bye += s;
  }
  for (const char* name : {"cnorm", "rmcup"})
    if (const char* s = cap(name)) bye += s;
  bye += title.put_back;
  emit(bye.c_str());
  if (signals::g_have_tty) tcsetattr(STDIN_FILENO, TCSADRAIN, &signals::g_saved_tty);
  signals::set_reset_bytes("");
  signals::restore();
  bring_back_stderr(saved_stderr);
  saved_stderr = -1;
  term::unload_description();
  described = false;
  up = false;
}

void Terminal::Impl::check_stop() {
  if (signals::g_stop_signal) {
    int sig = signals::g_stop_signal;
    signals::g_stop_signal = 0;
    throw TerminalStop{sig};
  }
  if (input_gone) {
    // The hang-up that may follow must not cut the orderly end short.
    signals::ending();
    throw TerminalStop{SIGHUP};
  }
}

void Terminal::Impl::handle_resize() {
  if (signals::g_continued) {
    signals::g_continued = 0;
    // Back from a stop: the shell had the terminal, its own screen included.
    for (const char* name : {"smcup", "enacs"})
      if (const char* s = cap(name)) emit(s);
    if (alt_mode_asked) emit("\x1b[?1036h");
    // The title goes on the terminal's stack again only after Ctrl+Z took it
    // off: a stop from outside (SIGSTOP) left it there.
    if (signals::g_gave_back && !title.set.empty()) emit(title.set.c_str());
    signals::g_gave_back = 0;
    cursor_sent = -1;
    cursor_vis = -1;
    notice_shown.clear();
    if (writer) writer->forget();
    writer_current = false;
  }
  if (signals::g_resized) {
    signals::g_resized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      lines = ws.ws_row;
      cols = ws.ws_col;
    } else if (lines == 0) {
      lines = std::max(tigetnum("lines"), 0);
      cols = std::max(tigetnum("cols"), 0);
    }
    writer->resize(lines, cols);
    // In a larger window the screen stands in its middle, an odd row or
    // column of margin below it or to its right; the margins are its border.
    const int top = options.center ? std::max(0, (lines - kRows) / 2) : 0;
    const int left = options.center ? std::max(0, (cols - kColumns) / 2) : 0;
    writer->place(top, left, options.center);
    writer_current = false;
    notice_shown.clear();
  }
  // One row short still shows everything (row 25 is merged); less does not.
  bool small = lines < kRows - 1 || cols < kColumns;
  if (small) {
    std::string notice = "Proplex needs a window of 80x24; this one is " + std::to_string(cols) + "x" +
                         std::to_string(lines) + ".";
    if (static_cast<int>(notice.size()) > cols) notice.resize(static_cast<size_t>(std::max(cols, 0)));
    if (!too_small || notice != notice_shown) {
      writer->plain(out);
      if (const char* s = cap("clear")) out += s;
      if (const char* s = cap("cup")) out += tiparm(s, 0, 0);
      out += notice;
      show_cursor(0);
      send();
      writer->forget();
      writer_current = false;
      notice_shown = notice;
    }
  }
  too_small = small;
}

// Hidden (0), shown (1) or shown as a block on a Linux console (2).
void Terminal::Impl::show_cursor(int how) {
  if (how == cursor_vis) return;
  const char* s = cap(how == 0 ? "civis" : how == 2 && cap("cvvis") ? "cvvis" : "cnorm");
  if (s) out += s;
  cursor_vis = how;
}

void Terminal::Impl::put_shape(term::CursorShape shape) {
  if (static_cast<int>(shape) == cursor_sent) return;
  cursor_sent = static_cast<int>(shape);
  if (linux_console) return;  // the console's cursor is set by its visibility below
  int n = shape == term::CursorShape::kBlock ? 2 : 4;
  out += set_shape_cap ? tiparm(set_shape_cap, n) : shape == term::CursorShape::kBlock ? "\x1b[2 q" : "\x1b[4 q";
  shape_changed = true;
}

void Terminal::Impl::set_cursor(Machine& pc, int page, const term::Layout& layout) {
  auto shape = term::cursor_shape(pc.cursor_visible(), pc.cursor_start(), pc.cursor_end(), pc.mono());
  int row = pc.cursor_row(page), col = pc.cursor_col(page);
  row = row < kRows ? layout.terminal_row(row) : -1;
  if (row < 0 || col >= kColumns) shape = term::CursorShape::kHidden;
  if (shape == term::CursorShape::kHidden) {
    show_cursor(0);
    return;
  }
  writer->move_to(writer->top() + row, writer->left() + col, out);
  show_cursor(linux_console && shape == term::CursorShape::kBlock ? 2 : 1);
  put_shape(shape);
}

void Terminal::Impl::send() {
  const char* p = out.data();
  size_t n = out.size();
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // the terminal is gone: the next read says so
    p += w;
    n -= static_cast<size_t>(w);
  }
  out.clear();
}

void Terminal::Impl::render(Machine& pc) {
  last_render_ns = pc.clock().now_ns();
  handle_resize();
  if (too_small) return;
  // Nothing written since the last frame: the frame would be the same.
  if (writer_current && pc.screen_writes() == shown_writes) return;
  shown_writes = pc.screen_writes();
  // Only the rows written since are read again; a look that finds the
  // screen as the last one showed it sends nothing.
  uint32_t written = pc.take_written_rows();
  if (!writer_current) written = Machine::kEveryRow;
  const int page = pc.active_page();
  uint32_t changed = 0;
  std::array<uint16_t, kColumns> row;
  for (int r = 0; r < kRows; ++r) {
    if (!(written >> r & 1)) continue;
    pc.read_row(page, r, row.data());
    uint16_t* shown = shown_cells.data() + static_cast<size_t>(r) * kColumns;
    if (std::equal(row.begin(), row.end(), shown)) continue;
    std::copy(row.begin(), row.end(), shown);
    changed |= 1u << r;
  }
  const Cursor cursor{pc.cursor_visible(), pc.cursor_start(), pc.cursor_end(), pc.cursor_row(page), pc.cursor_col(page)};
  if (writer_current && changed == 0 && cursor == shown_cursor) return;
  shown_cursor = cursor;
  const term::Page& cells = shown_cells;
  bool cursor_shown =
      term::cursor_shape(cursor.visible, cursor.start, cursor.end, pc.mono()) != term::CursorShape::kHidden;
  int cursor_row = cursor_shown && cursor.row < kRows ? cursor.row : -1;
  term::Layout layout = term::lay_out(cells, lines, cursor_row, depth);
  // Terminal rows are the program's rows one for one when all 25 are shown
  // as they are; a frame laid out otherwise, or anew, is laid out whole.
  const bool one_for_one = layout.rows == kRows && layout.first == 0 && !layout.merged;
  const uint32_t lay = writer_current && one_for_one && layout == shown_layout ? changed : Machine::kEveryRow;
  frame.resize(static_cast<size_t>(layout.rows) * kColumns);
  for (int r = 0; r < layout.rows; ++r)
    if (lay >> r & 1) layout.row_cells(cells, r, frame.data() + static_cast<size_t>(r * kColumns));
  // The cursor goes out of sight before the cells change, and comes back after.
  if (!cursor_shown) show_cursor(0);
  writer->frame(frame, out, lay);
  set_cursor(pc, page, layout);
  send();
  shown_layout = layout;
  writer_current = true;
}

void Terminal::Impl::read_input(Machine& pc) {
  char buf[512];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) decoder.feed(std::string_view(buf, static_cast<size_t>(n)), pc.clock().now_ns(), keys);
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_gone = true;  // the terminal is gone
}

// Sleeps until input, a signal or the timeout (none: kNoDeadline).
void Terminal::Impl::wait_input(Machine& pc, int64_t timeout_ns) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  timespec ts{static_cast<time_t>(timeout_ns / 1'000'000'000), static_cast<long>(timeout_ns % 1'000'000'000)};
  int r = signals::sleep_unless_signalled(&in, 1, timeout_ns == pc::kNoDeadline ? nullptr : &ts);
  input_looked_ns = pc.clock().now_ns();
  if (r <= 0) return;
  if (in.revents & (POLLIN | POLLHUP | POLLERR)) read_input(pc);
}

void Terminal::Impl::deliver(Machine& pc) {
  for (auto k : keys) pc.push_key(k);
  keys.clear();
}

void Terminal::Impl::follow_locks(Machine& pc) {
  int now = 0;
  if (!vt_locks || !read_console_locks(STDIN_FILENO, now)) return;
  if (auto on = locks.num_lock_wanted(pc.keyboard_flags())) {
    set_console_num_lock(STDIN_FILENO, *on);
    now = (now & ~K_NUMLOCK) | (*on ? K_NUMLOCK : 0);
  }
  pc.set_keyboard_flags(locks.follow(pc.keyboard_flags(), now & K_CAPSLOCK, now & K_NUMLOCK));
}

std::string Terminal::Impl::frame_text(Machine& pc) {
  int page = pc.active_page();
  auto blank = [&](uint16_t v) { return term::looks_blank(v, depth); };
  int rows = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (!blank(pc.cell(page, r, c))) rows = r + 1;
  rows = std::max(rows, std::min(pc.cursor_row(page), kRows));

  const char* sgr0 = cap("sgr0");
  const char* bold = cap("bold");
  const char* blink = cap("blink");
  const char* rev = cap("rev");
  const char* smul = cap("smul");
  const char* setaf = cap("setaf");
  const char* setab = cap("setab");
  std::string text;
  for (int r = 0; r < rows; ++r) {
    int end = kColumns;
    while (end > 0 && blank(pc.cell(page, r, end - 1))) --end;
    bool styled = false;
    term::Style cur;
    for (int c = 0; c < end; ++c) {
      uint16_t v = pc.cell(page, r, c);
      term::Style s = term::style_of(static_cast<uint8_t>(v >> 8), depth);
      if (!styled || !(s == cur)) {
        if (sgr0) text += sgr0;
        if (s.bold && bold) text += bold;
        if (s.blink && blink) text += blink;
        if (s.reverse && rev) text += rev;
        if (s.underline && smul) text += smul;
        if (depth != term::Depth::kMono && setaf && setab) {
          text += tiparm(setaf, term::terminal_colour(s.fg));
          text += tiparm(setab, term::terminal_colour(s.bg));
        }
        cur = s;
        styled = true;
      }
      text += s.invisible ? std::string(" ") : frame_glyphs[v & 0xFF];
    }
    if (styled && sgr0) text += sgr0;
    text += "\n";
  }
  return text;
}

Terminal::Terminal(const TerminalOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  try {
    impl_->start();
  } catch (...) {
    impl_->give_back();
    throw;
  }
}

Terminal::~Terminal() { impl_->give_back(); }

const std::string& Terminal::log_path() const { return impl_->log_path; }

bool Terminal::monochrome() const { return impl_->depth == term::Depth::kMono; }

void Terminal::ring_bell() {
  const char* bell = cap("bell");
  emit(bell ? bell : "\a");
}

void Terminal::poll(Machine& pc) {
  Impl& t = *impl_;
  t.check_stop();
  int64_t now = pc.clock().now_ns();
  if (now - t.input_looked_ns >= kInputLookNs) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0) t.read_input(pc);
    t.input_looked_ns = now = pc.clock().now_ns();
  }
  t.decoder.settle(now, t.keys);
  t.deliver(pc);
  t.check_stop();
  // A program busy for long without waiting still shows what it is doing.
  if (now - t.last_render_ns >= kBusyFrameNs) t.render(pc);
}

void Terminal::wait(Machine& pc, Wait why, int64_t until_ns) {
  Impl& t = *impl_;
  t.check_stop();
  t.follow_locks(pc);
  t.render(pc);
  // A Linux console tells of its lock keys only when asked: a wait for a
  // key looks at them each tick.
  if (why == Wait::kKey && t.vt_locks) until_ns = std::min(until_ns, pc.clock().now_ns() + kLockLookNs);
  for (;;) {
    int64_t now = pc.clock().now_ns();
    t.decoder.settle(now, t.keys);
    if (!t.keys.empty()) break;
    int64_t deadline = until_ns;
    if (t.decoder.pending()) deadline = std::min(deadline, t.decoder.deadline_ns());
    if (now >= deadline) break;
    t.wait_input(pc, deadline == pc::kNoDeadline ? pc::kNoDeadline : deadline - now);
    t.check_stop();
    if (signals::g_resized) t.render(pc);
  }
  t.deliver(pc);
  t.check_stop();
  t.last_render_ns = std::max(t.last_render_ns, pc.clock().now_ns());
}

void Terminal::finish(Machine& pc) {
  Impl& t = *impl_;
  if (!t.up) return;
  std::string frame = t.frame_text(pc);
  t.give_back();
  std::fwrite(frame.data(), 1, frame.size(), stdout);
  std::fflush(stdout);
}

}  // namespace host
