// Tests of the terminal front end on a pseudo-terminal: a child process runs
// the front end on the slave side; the test reads the bytes it writes from
// the master side, replays them on a grid of cells, and types keys into it.
// The terminal type used places text with cursor addressing only, so every
// byte that reaches the grid has one plain meaning.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/filesystem.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "host/real_clock.h"

namespace host {
namespace {

// The terminal type of the tests, under a name of its own: "proplex-test",
// or one of the xterm family's, which has a title.
constexpr const char* kTermName = "proplex-test";
constexpr const char* kTermCaps =
    "|front end tests: text placed by cursor addressing only,\n"
    "\tcols#80, lines#25, colors#8, pairs#64, msgr, bce,\n"
    "\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
    "\tcivis=\\E[?25l, cnorm=\\E[?25h,\n"
    "\tsgr0=\\E[0m, bold=\\E[1m, rev=\\E[7m, blink=\\E[5m, smul=\\E[4m,\n"
    "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, op=\\E[39;49m,\n";

// The terminal as the bytes make it: characters by row and column (from 0),
// the cursor, and whether it is shown. Colours and modes are read past.
class Grid {
 public:
  Grid(int rows, int cols) { resize(rows, cols); }

  void resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    cells_.assign(static_cast<size_t>(rows), std::u32string(static_cast<size_t>(cols), U' '));
    row_ = col_ = 0;
  }

  void feed(const std::string& bytes) {
    pending_ += bytes;
    size_t i = 0;
    while (i < pending_.size()) {
      size_t used = step(i);
      if (used == 0) break;  // a sequence or character still incomplete
      i += used;
    }
    pending_.erase(0, i);
  }

  std::string row(int r) const {
    std::string out;
    for (char32_t c : cells_[static_cast<size_t>(r)]) out += pc::utf8(c);
    return out;
  }
  // Characters from (r, c), from 0, as UTF-8.
  std::string text(int r, int c, int n) const {
    std::string out;
    for (int i = 0; i < n; ++i) out += pc::utf8(cells_[static_cast<size_t>(r)][static_cast<size_t>(c + i)]);
    return out;
  }
  bool has(const std::string& s) const {
    for (int r = 0; r < rows_; ++r)
      if (row(r).find(s) != std::string::npos) return true;
    return false;
  }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_shown() const { return cursor_shown_; }

 private:
  // Takes one character or sequence at pending_[i]; its length, 0 when incomplete.
  size_t step(size_t i) {
    auto b = static_cast<unsigned char>(pending_[i]);
    if (b == 0x1B) return escape(i);
    if (b < 0x20) {
      if (b == '\r') col_ = 0;
      else if (b == '\n') row_ = std::min(row_ + 1, rows_ - 1);
      else if (b == '\b') col_ = std::max(col_ - 1, 0);
      return 1;
    }
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + n > pending_.size()) return 0;
    char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(pending_[i + k]) & 0x3F);
    put(cp);
    return n;
  }

  void put(char32_t cp) {
    cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)] = cp;
    if (col_ < cols_ - 1) ++col_;  // no automatic margins: the last column stays
  }

  size_t escape(size_t i) {
    if (i + 1 >= pending_.size()) return 0;
    char kind = pending_[i + 1];
    if (kind == ']') {  // a title: to BEL or ST
      for (size_t k = i + 2; k < pending_.size(); ++k) {
        if (pending_[k] == '\a') return k - i + 1;
        if (pending_[k] == '\x1b' && k + 1 < pending_.size() && pending_[k + 1] == '\\') return k - i + 2;
      }
      return 0;
    }
    if (kind == '(' || kind == ')') return i + 2 < pending_.size() ? 3 : 0;
    if (kind != '[') return 2;
    size_t k = i + 2;
    std::string params;
    while (k < pending_.size()) {
      auto c = static_cast<unsigned char>(pending_[k]);
      if (c >= 0x40 && c <= 0x7E) {
        csi(params, static_cast<char>(c));
        return k - i + 1;
      }
      params += static_cast<char>(c);
      ++k;
    }
    return 0;
  }

  void csi(const std::string& params, char final) {
    if (final == 'H') {
      int r = 1, c = 1;
      std::sscanf(params.c_str(), "%d;%d", &r, &c);
      row_ = std::clamp(r - 1, 0, rows_ - 1);
      col_ = std::clamp(c - 1, 0, cols_ - 1);
    } else if (final == 'J' && params == "2") {
      for (auto& line : cells_) line.assign(static_cast<size_t>(cols_), U' ');
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      cursor_shown_ = final == 'h';
    }
  }

  int rows_ = 0, cols_ = 0;
  std::vector<std::u32string> cells_;
  int row_ = 0, col_ = 0;
  bool cursor_shown_ = true;
  std::string pending_;
};

// What the child does with the front end; its result is the child's exit status.
using Body = std::function<int(pc::Machine&, Terminal&)>;

struct Options {
  int rows = 25, cols = 80;
  const char* term = kTermName;
  bool center = true;
  std::string title = "";
  const char* locale = "C.UTF-8";
  std::string locpath = "";  // where a locale made for the test is
  bool stop_again_after_end = false;  // the stop signal once more, after the terminal is given back
};

// The front end in a child process on a pseudo-terminal of its own.
class PtySession {
 public:
  PtySession(const Body& body, Options options = {}) : grid_(options.rows, options.cols) {
    dir_ = std::filesystem::temp_directory_path() / ("proplex-pty-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(++serial_));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "term.src") << options.term << kTermCaps;
    std::string tic = "tic -x -o '" + (dir_ / "terminfo").string() + "' '" + (dir_ / "term.src").string() + "'";
    if (std::system(tic.c_str()) != 0) {
      ADD_FAILURE() << "tic could not compile the test terminal type";
      return;
    }
    winsize ws{static_cast<unsigned short>(options.rows), static_cast<unsigned short>(options.cols), 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
      ADD_FAILURE() << "forkpty failed";
      return;
    }
    if (pid_ == 0) _exit(run_child(body, options));
  }

  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool started() const { return pid_ > 0; }
  const Grid& grid() const { return grid_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // Reads what the front end writes until the grid satisfies the check, or
  // a few seconds have passed (false).
  bool wait_for(const std::function<bool(const Grid&)>& check) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check(grid_)) {
      if (std::chrono::steady_clock::now() > deadline || !read_some(100)) return check(grid_);
    }
    return true;
  }
  bool wait_for_text(const std::string& s) {
    return wait_for([&](const Grid& g) { return g.has(s); });
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void resize(int rows, int cols) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    grid_.resize(rows, cols);
  }

  // Reads the rest of the output, then the child's exit status (-1 when it
  // did not end normally within a few seconds; killed_by() then tells the
  // signal that ended it, if one did).
  int finish() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && read_some(100)) {
    }
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        killed_by_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }
  int killed_by() const { return killed_by_; }

  // All the bytes the front end wrote so far.
  const std::string& output() const { return output_; }

 private:
  int run_child(const Body& body, const Options& options) {
    setenv("TERM", options.term, 1);
    setenv("TERMINFO", (dir_ / "terminfo").c_str(), 1);
    setenv("LC_ALL", options.locale, 1);
    if (!options.locpath.empty()) setenv("LOCPATH", options.locpath.c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    unsetenv("ESCDELAY");
    try {
      RealClock clock;
      pc::MemoryFileSystem fs;
      pc::MemoryPrinter printer;
      Terminal terminal(TerminalOptions{false, options.center, options.title});
      pc::Machine machine(clock, fs, printer, pc::Machine::Options{terminal.monochrome()});
      machine.set_front_end(&terminal);
      return body(machine, terminal);
    } catch (const TerminalStop& stop) {
      if (options.stop_again_after_end) raise(stop.signal);
      return 100 + stop.signal;
    } catch (...) {
      return 99;
    }
  }

  // False once the child has closed the terminal.
  bool read_some(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    int r = ::poll(&fd, 1, timeout_ms);
    if (r == 0) return true;
    if (r < 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    std::string bytes(buf, static_cast<size_t>(n));
    output_ += bytes;
    grid_.feed(bytes);
    return true;
  }

  static inline int serial_ = 0;
  std::filesystem::path dir_;
  Grid grid_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
  int killed_by_ = 0;
  std::string output_;
};

// Writes a text into page 0 from (row, col), from 0, in the normal attribute.
void put_text(pc::Machine& m, int row, int col, const std::string& cp437, uint8_t attr = 7) {
  for (size_t i = 0; i < cp437.size(); ++i)
    m.set_cell(0, row, col + static_cast<int>(i), static_cast<uint16_t>(static_cast<uint8_t>(cp437[i]) | attr << 8));
}

// The next key, waiting as the program's own loops do.
pc::PcKey next_key(pc::Machine& m) {
  for (;;)
    if (auto k = m.read_key()) return *k;
}

enum class Charset { kUtf8, kAscii, kSingleBytes };

// The bytes of the front end's output that are neither an escape sequence
// of the usual forms, CR, LF and BS, nor a character of the locale's
// encoding that is no control (UTF-8 without C1, ASCII, or single bytes
// outside 0x80-0x9F); empty when none.
std::string stray_bytes(const std::string& out, Charset charset) {
  std::string stray;
  auto at = [&](size_t i) { return i < out.size() ? static_cast<unsigned char>(out[i]) : 0u; };
  auto note = [&](size_t i, const char* what) {
    if (stray.size() < 400) stray += std::string(what) + " at byte " + std::to_string(i) + "; ";
  };
  for (size_t i = 0; i < out.size();) {
    unsigned char b = at(i);
    if (b == 0x1B) {
      unsigned char k = at(i + 1);
      size_t j = i + 2;
      if (k == '[') {
        while (at(j) >= 0x30 && at(j) <= 0x3F) ++j;
        while (at(j) >= 0x20 && at(j) <= 0x2F) ++j;
        if (at(j) < 0x40 || at(j) > 0x7E) note(i, "broken CSI");
        i = j + 1;
      } else if (k == '(' || k == ')') {
        i += 3;
      } else if (k >= 0x30 && k <= 0x7E && k != ']' && k != 'P') {
        i += 2;
      } else {
        note(i, "ESC of no sequence");
        i += 1;
      }
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      if (b != '\r' && b != '\n' && b != '\b') note(i, "control byte");
      ++i;
      continue;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (charset == Charset::kAscii || (charset == Charset::kSingleBytes && b <= 0x9F)) {
      note(i, charset == Charset::kAscii ? "byte above 127" : "C1 control");
      ++i;
      continue;
    }
    if (charset == Charset::kSingleBytes) {
      ++i;
      continue;
    }
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    char32_t cp = n == 0 ? 0 : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) n = 0;
      cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    if (n == 0) {
      note(i, "not UTF-8");
      ++i;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) note(i, "C1 control");
    i += n;
  }
  return stray;
}

// Record text holding every byte value, as the data entry screen shows it:
// eight rows of 32 codes, in the normal attribute and in the fields' one.
void put_every_byte(pc::Machine& m) {
  for (int code = 0; code < 256; ++code) {
    auto cell = static_cast<uint16_t>(code);
    m.set_cell(0, code / 32, code % 32, static_cast<uint16_t>(cell | 0x07 << 8));
    m.set_cell(0, code / 32, 40 + code % 32, static_cast<uint16_t>(cell | 0x70 << 8));
  }
}

TEST(TerminalFrontEnd, EveryByteOfRecordTextShowsAsItsGlyphAndNoneReachesTheTerminalRaw) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    bool utf8 = std::string(locale) == "C.UTF-8";
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_every_byte(m);
          put_text(m, 12, 0, "READY");
          return next_key(m) == pc::char_key('q') ? 0 : 1;
        },
        Options{.locale = locale});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      char32_t want = code == 0 || code == 0xFF ? U' ' : pc::cp437_to_unicode(static_cast<uint8_t>(code));
      for (int col : {code % 32, 40 + code % 32}) {
        std::string got = s.grid().text(code / 32, col, 1);
        if (utf8) {
          EXPECT_EQ(got, pc::utf8(want));
        } else {
          ASSERT_EQ(got.size(), 1u);
          EXPECT_TRUE(got[0] >= 0x20 && got[0] < 0x7F) << "shown as " << static_cast<int>(got[0]);
          if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(got[0], static_cast<char>(code));
          }
        }
      }
    }
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(stray_bytes(s.output(), utf8 ? Charset::kUtf8 : Charset::kAscii), "");
  }
}

// A locale of single bytes whose line drawing lies at 0x80-0x9F, made for the test.
TEST(TerminalFrontEnd, InACharsetOfSingleBytesNoRecordByteReachesTheTerminalAsAC1Control) {
  auto dir = std::filesystem::temp_directory_path() / ("proplex-koi8-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string make = "localedef -i ru_RU -f KOI8-R '" + (dir / "ru_RU.KOI8-R").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef could not make ru_RU.KOI8-R here";
  }
  {
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_every_byte(m);
          put_text(m, 12, 0, "READY");
          return next_key(m) == pc::char_key('q') ? 0 : 1;
        },
        Options{.locale = "ru_RU.KOI8-R", .locpath = dir.string()});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(stray_bytes(s.output(), Charset::kSingleBytes), "");
    EXPECT_NE(s.output().find('\xA0'), std::string::npos) << "KOI8-R's own double line was not used";
  }
  std::filesystem::remove_all(dir);
}

TEST(TerminalFrontEnd, DrawsTheCellsAndPutsTheCursorWhereTheProgramDoes) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 2, 9, "HELLO");
    put_text(m, 0, 0, "\xC9\xCD\xBB");  // a double frame's top
    m.set_cursor(0, 11, 39);
    m.set_cursor_visible(true);
    if (next_key(m) != pc::char_key('m')) return 1;
    put_text(m, 19, 4, "MOVED");
    m.set_cursor(0, 19, 9);
    if (next_key(m) != pc::char_key('h')) return 1;
    m.set_cursor_visible(false);
    return next_key(m) == pc::char_key('q') ? 0 : 1;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 9, 5) == "HELLO" && g.cursor_row() == 11; }))
      << s.grid().row(2);
  EXPECT_EQ(s.grid().text(0, 0, 3), "╔═╗");
  EXPECT_EQ(s.grid().cursor_col(), 39);
  EXPECT_TRUE(s.grid().cursor_shown());
  s.type("m");
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.text(19, 4, 5) == "MOVED"; }));
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.cursor_row() == 19 && g.cursor_col() == 9; }))
      << "cursor at " << s.grid().cursor_row() << "," << s.grid().cursor_col();
  s.type("h");
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return !g.cursor_shown(); }));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, CtrlCIsAKeyAndCtrlZStillSuspends) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 0, 0, "READY");
    pc::PcKey k = next_key(m);
    return k == pc::PcKey{3, 0x2E} ? 0 : 1;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  termios t{};
  ASSERT_EQ(tcgetattr(s.master(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_EQ(t.c_cc[VSUSP], 'Z' - '@');
  EXPECT_EQ(t.c_cc[VQUIT], _POSIX_VDISABLE) << "Ctrl+\\ would end the program as a slip";
  s.type("\x03");
  EXPECT_EQ(s.finish(), 0) << "100 + a signal's number: the program was ended by it";
}

// The terminal's own program (here the session's leader, as in xterm -e)
// cannot be stopped: no shell could give it the terminal back. Ctrl+Z is
// then a key that does nothing: no key reaches the program, nothing is sent,
// the modes stay the program's.
TEST(TerminalFrontEnd, CtrlZWhereNoShellCanTakeTheProgramBackIsAKeyThatDoesNothing) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        m.set_cursor(0, 3, 7);
        m.set_cursor_visible(true);
        if (next_key(m) != pc::char_key('x')) return 1;
        put_text(m, 1, 0, "GOT X");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.term = "xterm-proplex", .title = "Proplex - oak"});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && g.cursor_row() == 3 && g.cursor_col() == 7; }));
  const size_t before = s.output().size();
  s.type("\x1a");
  s.type("x");
  ASSERT_TRUE(s.wait_for_text("GOT X"));
  const std::string sent = s.output().substr(before);
  EXPECT_EQ(sent.find("\x1b[?1036r"), std::string::npos) << "the terminal was given back";
  EXPECT_EQ(sent.find("\x1b[23;0t"), std::string::npos) << "the title was put back";
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos) << "the screen was drawn afresh";
  EXPECT_TRUE(s.wait_for([](const Grid& g) { return g.cursor_row() == 3 && g.cursor_col() == 7 && g.cursor_shown(); }));
  termios t{};
  ASSERT_EQ(tcgetattr(s.master(), &t), 0);
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_FALSE(t.c_lflag & ICANON);
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// The window's title names the books from the start, and the title from
// before comes back from the xterm family's stack however the program ends.
// A stop from outside leaves the stack as it is. A terminal without a title
// gets none.
TEST(TerminalFrontEnd, TheTitleNamesTheBooksAndTheOneBeforeComesBackOnEveryWayOut) {
  enum class End { kNormal, kStoppedFromOutside, kStopSignal, kCrash };
  struct Case {
    const char* label;
    const char* term;
    End end;
    int status;     // as finish() says it
    int killed_by;
  };
  const Case cases[] = {
      {"the normal end", "xterm-proplex", End::kNormal, 0, 0},
      {"SIGSTOP and SIGCONT, then the normal end", "xterm-proplex", End::kStoppedFromOutside, 0, 0},
      {"SIGTERM", "xterm-proplex", End::kStopSignal, 100 + SIGTERM, 0},
      {"a crash", "xterm-proplex", End::kCrash, -1, SIGSEGV},
      {"a terminal without a title", kTermName, End::kNormal, 0, 0},
  };
  const std::string title = "Proplex - maple 2026 (closed, read-only)";
  const std::string set = "\x1b[22;0t\x1b]2;" + title + "\a", put_back = "\x1b[23;0t";
  auto count = [](const std::string& in, const std::string& what) {
    int n = 0;
    for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PtySession s(
        [&c](pc::Machine& m, Terminal&) {
          put_text(m, 0, 0, "READY");
          next_key(m);
          if (c.end == End::kCrash) raise(SIGSEGV);
          return 0;
        },
        Options{.term = c.term, .title = title});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    const bool titled = c.term != kTermName;
    EXPECT_EQ(count(s.output(), set), titled ? 1 : 0);
    EXPECT_EQ(count(s.output(), put_back), 0);
    if (c.end == End::kStoppedFromOutside) {
      const int clears = count(s.output(), "\x1b[2J");
      kill(s.pid(), SIGSTOP);
      kill(s.pid(), SIGCONT);
      EXPECT_TRUE(s.wait_for([&](const Grid&) { return count(s.output(), "\x1b[2J") > clears; })) << "not drawn again";
      EXPECT_EQ(count(s.output(), set), 1);
    }
    if (c.end == End::kStopSignal) kill(s.pid(), SIGTERM);
    else s.type("q");
    EXPECT_EQ(s.finish(), c.status);
    EXPECT_EQ(s.killed_by(), c.killed_by);
    EXPECT_EQ(count(s.output(), put_back), titled ? 1 : 0);
    if (titled) {
      EXPECT_GT(s.output().find(put_back), s.output().find(set));
    }
    EXPECT_EQ(count(s.output(), "\x1b]"), titled ? 1 : 0) << "a title of no one's";
  }
}

// In a window larger than the screen the screen stands in the middle, an
// odd row or column of margin below it or to its right, and a resize puts
// it in the middle of the new size at once; --no-center keeps it in the
// top left corner.
TEST(TerminalFrontEnd, InALargerWindowTheScreenStandsInTheMiddleAndFollowsAResize) {
  struct Size {
    int rows, cols, top, left;  // the window, and where the screen's first cell stands in it
  };
  const Size sizes[] = {{40, 120, 7, 20}, {30, 100, 2, 10}, {28, 83, 1, 1}, {26, 81, 0, 0}, {24, 100, 0, 10}};
  for (const bool center : {true, false}) {
    SCOPED_TRACE(center ? "centred" : "--no-center");
    PtySession s(
        [](pc::Machine& m, Terminal&) {
          put_text(m, 0, 0, "TOP LEFT");
          put_text(m, 23, 0, "ROW 24");
          put_text(m, 24, 68, "BOTTOM RIGHT", 0x70);
          m.set_cursor(0, 11, 39);
          m.set_cursor_visible(true);
          while (next_key(m) != pc::char_key('q')) {
          }
          return 0;
        },
        Options{.rows = sizes[0].rows, .cols = sizes[0].cols, .center = center});
    ASSERT_TRUE(s.started());
    for (const Size& z : sizes) {
      SCOPED_TRACE(std::to_string(z.cols) + "x" + std::to_string(z.rows));
      if (&z != &sizes[0]) s.resize(z.rows, z.cols);
      const int top = center ? z.top : 0, left = center ? z.left : 0;
      // On 24 rows, row 25 joins row 24.
      const int last = z.rows == 24 ? 23 : 24;
      EXPECT_TRUE(s.wait_for([&](const Grid& g) {
        return g.text(top, left, 8) == "TOP LEFT" && g.text(top + 23, left, 6) == "ROW 24" &&
               g.text(top + last, left + 68, 12) == "BOTTOM RIGHT" && g.cursor_row() == top + 11 &&
               g.cursor_col() == left + 39;
      })) << "row " << top << ": " << s.grid().row(top) << "; cursor " << s.grid().cursor_row() << ","
          << s.grid().cursor_col();
    }
    s.type("q");
    EXPECT_EQ(s.finish(), 0);
  }
}

TEST(TerminalFrontEnd, StopSignalsFromOutsideEndTheProgramAtItsNextLook) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession s([](pc::Machine& m, Terminal&) {
      put_text(m, 0, 0, "READY");
      next_key(m);
      return 0;
    });
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    kill(s.pid(), sig);
    EXPECT_EQ(s.finish(), 100 + sig);
    // The terminal is given back: the cursor shown again.
    EXPECT_TRUE(s.grid().cursor_shown());
  }
}

// A stop signal that the kernel gives to another thread of the program (a
// sound library's, which takes signals) still ends the wait for a key.
TEST(TerminalFrontEnd, AStopSignalTakenOnAnotherThreadEndsTheWait) {
  const std::string tid_file = (std::filesystem::temp_directory_path() /
                                ("proplex-tid-" + std::to_string(getpid()))).string();
  std::filesystem::remove(tid_file);
  PtySession s([&tid_file](pc::Machine& m, Terminal&) {
    std::thread other([&tid_file] {
      std::ofstream(tid_file + ".new") << syscall(SYS_gettid);
      std::filesystem::rename(tid_file + ".new", tid_file);
      pause();
    });
    other.detach();
    put_text(m, 0, 0, "READY");
    next_key(m);
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  pid_t other = 0;
  for (int i = 0; i < 1000 && !(std::ifstream(tid_file) >> other); ++i) usleep(10000);
  ASSERT_GT(other, 0) << "the other thread never said who it is";
  std::filesystem::remove(tid_file);
  ASSERT_EQ(syscall(SYS_tgkill, s.pid(), other, SIGTERM), 0);
  EXPECT_EQ(s.finish(), 100 + SIGTERM) << "ended by signal " << s.killed_by();
}

// Marks that a child leaves for the test: a folder removed at the end.
class Marks {
 public:
  Marks() : dir_(std::filesystem::temp_directory_path() / ("proplex-marks-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Marks() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void set(const char* name) const { std::ofstream(dir_ / name) << name; }
  bool has(const char* name) const { return std::filesystem::exists(dir_ / name); }
  bool wait_for(const char* name) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!has(name) && std::chrono::steady_clock::now() < deadline) usleep(10000);
    return has(name);
  }

 private:
  std::filesystem::path dir_;
};

// Keeps the child busy without a look for keys, as an update of the books does.
void busy_for(std::chrono::milliseconds how_long) {
  auto end = std::chrono::steady_clock::now() + how_long;
  while (std::chrono::steady_clock::now() < end) usleep(1000);
}

TEST(TerminalFrontEnd, RepeatedStopSignalsLetTheWorkUnderWayFinish) {
  // A hang-up comes twice, from the kernel and from the shell.
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    Marks marks;
    PtySession s([&marks](pc::Machine& m, Terminal&) {
      put_text(m, 0, 0, "READY");
      next_key(m);
      marks.set("busy");
      busy_for(std::chrono::milliseconds(500));
      marks.set("done");
      next_key(m);
      return 0;
    });
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text("READY"));
    s.type("g");
    ASSERT_TRUE(marks.wait_for("busy"));
    kill(s.pid(), sig);
    usleep(50000);  // two signals, not one that the kernel merges
    kill(s.pid(), sig);
    EXPECT_EQ(s.finish(), 100 + sig) << "ended by signal " << s.killed_by();
    EXPECT_TRUE(marks.has("done"));
    EXPECT_TRUE(s.grid().cursor_shown());
  }
}

TEST(TerminalFrontEnd, AStopSignalRepeatedAfterTheTerminalIsGivenBackLetsTheProgramEndInOrder) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        next_key(m);
        return 0;
      },
      Options{.stop_again_after_end = true});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  kill(s.pid(), SIGHUP);
  EXPECT_EQ(s.finish(), 100 + SIGHUP) << "ended by signal " << s.killed_by();
}

// The terminal's input ending before any hang-up arrived (the kernel's or
// the shell's then comes late) is an end asked for like a hang-up: the late
// one does not cut it short.
TEST(TerminalFrontEnd, AHangUpAfterTheInputEndedLetsTheProgramEndInOrder) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        m.set_cursor_visible(false);
        next_key(m);
        // The input ends: what was the terminal now reads as end of file.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
        next_key(m);
        return 0;
      },
      Options{.stop_again_after_end = true});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && !g.cursor_shown(); }));
  s.type("g");
  EXPECT_EQ(s.finish(), 100 + SIGHUP) << "ended by signal " << s.killed_by();
}

TEST(TerminalFrontEnd, AProgramThatNeverLooksForKeysIsEndedAfterAStopSignal) {
  Marks marks;
  PtySession s([&marks](pc::Machine& m, Terminal&) {
    put_text(m, 0, 0, "READY");
    m.set_cursor_visible(false);
    next_key(m);
    marks.set("stuck");
    busy_for(std::chrono::seconds(60));  // blocked on a printer that takes nothing
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.has("READY") && !g.cursor_shown(); }));
  s.type("g");
  ASSERT_TRUE(marks.wait_for("stuck"));
  auto sent = std::chrono::steady_clock::now();
  kill(s.pid(), SIGHUP);
  EXPECT_EQ(s.finish(), -1);
  EXPECT_EQ(s.killed_by(), SIGHUP);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(6));
  EXPECT_TRUE(s.grid().cursor_shown()) << "the terminal was not given back";
}

TEST(TerminalFrontEnd, OnTwentyFourRowsRowTwentyFiveJoinsRowTwentyFour) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "TOP ROW");
        put_text(m, 23, 0, "ROW 24");
        put_text(m, 24, 68, " CAP ", 0x70);
        m.set_cursor(0, 24, 4);
        m.set_cursor_visible(true);
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.rows = 24});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(23, 68, 5) == " CAP " && g.cursor_row() == 23; }))
      << s.grid().row(23);
  EXPECT_EQ(s.grid().text(0, 0, 7), "TOP ROW");
  EXPECT_EQ(s.grid().text(23, 0, 6), "ROW 24");
  EXPECT_EQ(s.grid().cursor_col(), 4);
  EXPECT_FALSE(s.grid().has("needs a window"));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, TheTooSmallNoticeFollowsEverySizeUntilTheScreenFits) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "READY");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.rows = 20, .cols = 70});
  ASSERT_TRUE(s.started());
  EXPECT_TRUE(s.wait_for_text("Proplex needs a window of 80x24; this one is 70x20."));
  s.resize(19, 60);
  EXPECT_TRUE(s.wait_for_text("this one is 60x19.")) << s.grid().row(0);
  s.resize(25, 79);
  EXPECT_TRUE(s.wait_for_text("this one is 79x25.")) << s.grid().row(0);
  s.resize(24, 80);
  EXPECT_TRUE(s.wait_for_text("READY")) << s.grid().row(0);
  EXPECT_FALSE(s.grid().has("needs a window"));
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, WithoutCodePage437ResultsStayReadable) {
  PtySession s(
      [](pc::Machine& m, Terminal&) {
        put_text(m, 0, 0, "\xC9\xCD\xBB");                 // a double frame's top
        put_text(m, 1, 0, "             \xEC");              // a division by zero in the calculator
        put_text(m, 2, 0, "20\xF8 5\xFD caf\x82 \x01");   // degree, square, an accented letter, a face
        put_text(m, 3, 0, "READY");
        return next_key(m) == pc::char_key('q') ? 0 : 1;
      },
      Options{.locale = "C"});
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  EXPECT_EQ(s.grid().text(0, 0, 3), "+=+");
  EXPECT_EQ(s.grid().text(1, 13, 1), "?") << "infinity must not read as a digit";
  EXPECT_EQ(s.grid().text(2, 0, 11), "20' 5^ cafe");
  EXPECT_EQ(s.grid().text(2, 12, 1), "@");
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// The bytes that reach the terminal when the screen changes a little: one
// character typed into a field is that glyph alone, in the colours the field
// already set, with no reset; a second of the clock is the cells that changed.
TEST(TerminalFrontEnd, OneTypedCharacterSendsItsGlyphAlone) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 2, 10, "     ", 0x70);
    put_text(m, 0, 0, "READY");
    m.set_cursor(0, 2, 10);
    m.set_cursor_visible(true);
    for (int col = 10;; ++col) {
      pc::PcKey k = next_key(m);
      if (k == pc::char_key('q')) return 0;
      put_text(m, 2, col, std::string(1, static_cast<char>(k.ch)), 0x70);
      m.set_cursor(0, 2, col + 1);
    }
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  s.type("a");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 10, 1) == "a" && g.cursor_col() == 11; }));
  size_t before = s.output().size();
  s.type("b");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(2, 10, 2) == "ab" && g.cursor_col() == 12; }));
  EXPECT_EQ(s.output().substr(before), "b");
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

TEST(TerminalFrontEnd, TheClockOfAnIdleScreenSendsOnlyItsChangedCells) {
  PtySession s([](pc::Machine& m, Terminal&) {
    put_text(m, 5, 0, "READY", 0x0A);  // the clock's colours stay set after each frame
    m.set_cursor_visible(false);
    for (;;) {
      std::tm t = m.local_time();
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
      put_text(m, 0, 72, text, 0x0A);
      if (auto k = m.read_key(); k && *k == pc::char_key('q')) return 0;
    }
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("READY"));
  std::vector<std::string> changes;  // the bytes that brought each new second
  std::string shown = s.grid().text(0, 72, 8);
  size_t from = s.output().size();
  while (changes.size() < 2 &&
         s.wait_for([&](const Grid& g) { return g.text(0, 72, 8) != shown; })) {
    shown = s.grid().text(0, 72, 8);
    changes.push_back(s.output().substr(from));
    from = s.output().size();
  }
  ASSERT_EQ(changes.size(), 2u) << "the clock stood still";
  for (const std::string& bytes : changes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(bytes.find("\x1b[0m"), std::string::npos) << "a reset of the colours";
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "the screen cleared";
    EXPECT_LE(bytes.size(), 12u) << "more than the cells of the seconds and the minutes";
  }
  s.type("q");
  EXPECT_EQ(s.finish(), 0);
}

// A frame reads again only the rows written since the last: whichever way
// a write takes (a cell, a poke into the page, a page out of sight, the
// page switched), the terminal ends up showing the machine's page.
TEST(TerminalFrontEnd, EveryWayOfWritingTheScreenReachesTheTerminal) {
  PtySession s([](pc::Machine& m, Terminal&) {
    const uint32_t page0 = m.page_base(0);
    put_text(m, 0, 0, "SET CELL");
    next_key(m);
    const std::string poked = "POKED";
    for (size_t i = 0; i < poked.size(); ++i)
      m.poke(page0 + static_cast<uint32_t>((10 * pc::kColumns + 5 + static_cast<int>(i)) * 2),
             static_cast<uint8_t>(poked[i]));
    next_key(m);
    m.set_cell(1, 3, 0, static_cast<uint16_t>('H' | 7 << 8));  // page 1, out of sight
    put_text(m, 0, 0, "HIDDEN  ");
    next_key(m);
    m.poke(pc::kBiosActivePage, 1);
    next_key(m);
    m.poke(pc::kBiosActivePage, 0);
    put_text(m, 0, 0, "BACK    ");
    next_key(m);
    return 0;
  });
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.wait_for_text("SET CELL"));
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(10, 5, 5) == "POKED"; })) << "the poke";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(0, 0, 6) == "HIDDEN"; }));
  EXPECT_NE(s.grid().text(3, 0, 1), "H") << "a cell of a page out of sight";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(3, 0, 1) == "H" && g.text(10, 5, 5) != "POKED"; }))
      << "page 1 shown whole";
  s.type("x");
  ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.text(0, 0, 4) == "BACK" && g.text(10, 5, 5) == "POKED"; }))
      << "page 0 shown whole again";
  s.type("x");
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace host
