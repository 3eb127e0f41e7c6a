// The pseudo-terminal rig of the terminal front end's tests: a child
// process runs the front end on the slave side; the test reads the bytes it
// writes from the master side, replays them on a grid of cells, and types
// keys into it. The terminal type used places text with cursor addressing
// only, so every byte that reaches the grid has one plain meaning.
#pragma once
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

namespace host::terminal_rig {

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
inline void put_text(pc::Machine& m, int row, int col, const std::string& cp437, uint8_t attr = 7) {
  for (size_t i = 0; i < cp437.size(); ++i)
    m.set_cell(0, row, col + static_cast<int>(i), static_cast<uint16_t>(static_cast<uint8_t>(cp437[i]) | attr << 8));
}

// The next key, waiting as the program's own loops do.
inline pc::PcKey next_key(pc::Machine& m) {
  for (;;)
    if (auto k = m.read_key()) return *k;
}

enum class Charset { kUtf8, kAscii, kSingleBytes };

// The bytes of the front end's output that are neither an escape sequence
// of the usual forms, CR, LF and BS, nor a character of the locale's
// encoding that is no control (UTF-8 without C1, ASCII, or single bytes
// outside 0x80-0x9F); empty when none.
inline std::string stray_bytes(const std::string& out, Charset charset) {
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
inline void put_every_byte(pc::Machine& m) {
  for (int code = 0; code < 256; ++code) {
    auto cell = static_cast<uint16_t>(code);
    m.set_cell(0, code / 32, code % 32, static_cast<uint16_t>(cell | 0x07 << 8));
    m.set_cell(0, code / 32, 40 + code % 32, static_cast<uint16_t>(cell | 0x70 << 8));
  }
}

}  // namespace host::terminal_rig
