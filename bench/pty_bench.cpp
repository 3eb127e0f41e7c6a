// pty_bench: the figures of make bench. Runs the optimised program on a
// pseudo-terminal of its own, drives its screens by keys as a user would,
// measures wake-ups, CPU, terminal bytes, echo latency, start-up, memory,
// the record passes and the commands without the screen over a database of
// its own making, each beside its reference measured in the same run (vim
// -u NONE for the terminal rows, cat and cp for the record passes, the
// menus' reports for --print, cp -a for the close), and prints one table.
// Exits 1 when a goal is missed.
//
//   pty_bench --proplex BIN [--vim BIN] [--strace BIN] [--floor BIN] [--delete-floor BIN]
//             [--valgrind BIN] [--vgdb BIN] [--plain-proplex BIN]
//             [--records N] [--quick] [--row "name|figure|reference|ratio|goal|met"]... [--note TEXT]...
// Each timed figure is the median of repeated measures, shown with its
// least and greatest as "median (min-max)"; a goal is judged on the median.
// --floor is idle_floor, the least an idle clock can cost, measured in turn
// with the idle main menu; --delete-floor is delete_floor, the least a delete
// that a crash cannot undo half-way can cost, run on a copy of RENT.XD just
// before each of the program's deletes. Both are found beside pty_bench
// unless given. The idle tick's instructions are counted with the program
// and the floor under valgrind's callgrind: --plain-proplex names a build of
// the program without sanitizers for that (default: --proplex).
// --row adds a row measured elsewhere (met: yes, NO or -); --quick takes few
// samples, to show that the harness runs, and its figures mean nothing;
// --smoke is --quick on 200 records, and exits 1 only when a row could not
// be measured.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "tracers.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

// ---------------------------------------------------------------- options

struct Options {
  std::string proplex;
  std::string vim = "/usr/bin/vim";
  std::string strace = "/usr/bin/strace";
  std::string floor;         // the idle clock's floor program
  std::string delete_floor;  // the delete's
  std::string valgrind = "/usr/bin/valgrind", vgdb = "/usr/bin/vgdb";
  std::string plain_proplex;  // a build without sanitizers, for the run under valgrind
  int records = 32767;
  bool quick = false;  // a few samples each: shows that the harness works, says nothing of speed
  bool smoke = false;  // quick, and the exit status tells only whether every row was measured
  std::vector<std::string> extra_rows;
  std::vector<std::string> notes;
};

Options g_opt;

// ---------------------------------------------------------------- the table

enum class Met { kYes, kNo, kNone };

struct Row {
  std::string name, figure, reference, ratio, goal;
  Met met = Met::kNone;
};

std::vector<Row> g_rows;
std::vector<std::string> g_details;

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string thousands(uint64_t v) {
  std::string s = std::to_string(v), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

std::string ratio_text(double r) { return std::isfinite(r) ? fmt(r >= 10 ? "%.0fx" : "%.2fx", r) : "-"; }

std::string ratio(double a, double b) {
  if (!(b > 0) || !std::isfinite(a)) return "-";
  return ratio_text(a / b);
}

void add_row(std::string name, std::string figure, std::string reference, std::string rat, std::string goal,
             std::optional<bool> met) {
  g_rows.push_back({std::move(name), std::move(figure), std::move(reference), std::move(rat), std::move(goal),
                    met ? (*met ? Met::kYes : Met::kNo) : Met::kNone});
}

// A row whose measurement could not be made: a missed goal, with the reason.
void failed_row(const std::string& name, const std::string& why, const std::string& goal) {
  add_row(name, "not measured", "-", "-", goal, false);
  g_details.push_back(name + ": " + why);
}

void print_table() {
  const char* heads[] = {"row", "figure", "reference in the same run", "ratio", "goal", "met"};
  std::vector<std::array<std::string, 6>> cells;
  for (const Row& r : g_rows)
    cells.push_back({r.name, r.figure, r.reference, r.ratio, r.goal,
                     r.met == Met::kYes ? "yes" : r.met == Met::kNo ? "NO" : "-"});
  size_t w[6];
  for (int i = 0; i < 6; ++i) w[i] = std::strlen(heads[i]);
  // Widths in characters: a few cells hold multi-byte UTF-8.
  auto chars = [](const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  for (auto& c : cells)
    for (int i = 0; i < 6; ++i) w[i] = std::max(w[i], chars(c[static_cast<size_t>(i)]));
  auto line = [&](const std::array<std::string, 6>& c) {
    std::string out = "|";
    for (int i = 0; i < 6; ++i) {
      const std::string& s = c[static_cast<size_t>(i)];
      out += " " + s + std::string(w[i] - chars(s), ' ') + " |";
    }
    std::puts(out.c_str());
  };
  line({heads[0], heads[1], heads[2], heads[3], heads[4], heads[5]});
  std::string sep = "|";
  for (int i = 0; i < 6; ++i) sep += std::string(w[i] + 2, '-') + "|";
  std::puts(sep.c_str());
  for (auto& c : cells) line(c);
  if (!g_details.empty()) {
    std::puts("");
    for (const auto& d : g_details) std::printf("  %s\n", d.c_str());
  }
  std::fflush(stdout);
}

// ---------------------------------------------------------------- figures

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank percentile.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

double ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

// "median (min-max)" of repeated measures, each shown by show.
template <class Show>
std::string spread(const std::vector<double>& v, Show show) {
  if (v.empty()) return "-";
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  if (v.size() == 1) return show(v[0]);
  return show(median(v)) + " (" + show(*lo) + "-" + show(*hi) + ")";
}

// ---------------------------------------------------------------- the books

void put_text(std::vector<uint8_t>& rec, size_t off, size_t width, const std::string& text) {
  for (size_t i = 0; i < width; ++i) rec[off + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

void put_amount(std::vector<uint8_t>& rec, size_t off, double v) {
  auto bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) rec[off + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}

std::string unit_name(int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "UNIT %05d", n);
  return buf;
}

// RENT.XD and PXMAXREC.XD of n records as the program writes them: 401-byte
// records of blank-padded texts and little-endian doubles, and the count as
// " n \r\n".
void make_books(const fs::path& dir, int n) {
  // RENT.XD in one write: a file written in small pieces is slower to read
  // even once it is all in memory (1.4x for cat of pieces of 8 KiB here),
  // which every pass over the books would carry.
  std::vector<uint8_t> all;
  all.reserve(static_cast<size_t>(n) * 401);
  for (int k = 1; k <= n; ++k) {
    std::vector<uint8_t> rec(401);
    put_text(rec, 0, 25, unit_name(k));
    put_text(rec, 25, 40, "TENANT " + std::to_string(k));
    put_text(rec, 65, 40, std::to_string(k) + " HARBOUR ROAD");
    put_text(rec, 105, 20, "PORT TOWN");
    put_text(rec, 125, 20, "STATE");
    put_text(rec, 145, 15, std::to_string(10000 + k % 90000));
    double month = 400 + k % 300;
    put_amount(rec, 160, month * 12);                      // RENTINCOME, the twelve rents
    put_amount(rec, 168, k % 7 == 0 ? 25.5 : 0);           // OTHERINCOME
    for (int e = 0; e < 15; ++e) put_amount(rec, 176 + 8 * static_cast<size_t>(e), (k + e) % 5 == 0 ? 12.25 * (e + 1) : 0);
    put_amount(rec, 296, month);                           // MONTHLYRENT
    for (int m = 0; m < 12; ++m) put_amount(rec, 304 + 8 * static_cast<size_t>(m), month);
    rec[400] = k % 3 ? 'Y' : 'N';
    all.insert(all.end(), rec.begin(), rec.end());
  }
  std::ofstream(dir / "RENT.XD", std::ios::binary).write(reinterpret_cast<const char*>(all.data()),
                                                         static_cast<std::streamsize>(all.size()));
  std::ofstream(dir / "PXMAXREC.XD", std::ios::binary) << ' ' << n << " \r\n";
  // Its memory back to the system: a child's peak memory counts what it
  // shares of the harness's from its fork.
  std::vector<uint8_t>().swap(all);
  malloc_trim(0);
}

int read_count(const fs::path& dir) {
  std::ifstream in(dir / "PXMAXREC.XD");
  int n = -1;
  in >> n;
  return n;
}

// ---------------------------------------------------------------- other programs

// Where the commands the harness runs write their errors, so that a
// failure can say why and a success does not clutter the table.
fs::path g_stderr = "/dev/null";
// The most the harness had resident when it started a command: a command's
// peak memory, counted from its fork, includes what it shares of it.
uint64_t g_harness_rss_kb = 0;

// A command run to its end in dir, its standard output to out_path (or
// /dev/null): how long it took, fork to exit, and its peak resident memory
// (the kernel's count, in KiB).
struct Measured {
  int64_t ns = 0;
  uint64_t peak_kb = 0;
};
Measured run_measured(const std::vector<std::string>& argv, const fs::path& dir, const char* out_path = "/dev/null") {
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  g_harness_rss_kb = std::max(g_harness_rss_kb, resident_kb(getpid()));
  int64_t t0 = now_ns();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1);
    int err = open(g_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  Measured m{now_ns() - t0, static_cast<uint64_t>(ru.ru_maxrss)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream err(g_stderr);
    std::string why;
    std::getline(err, why);
    throw std::runtime_error(argv[0] + " failed" + (why.empty() ? "" : ": " + why));
  }
  return m;
}

// Runs argv with standard output to out_path (or /dev/null); wall time in ns.
int64_t run_timed(const std::vector<std::string>& argv, const fs::path& dir, const char* out_path = "/dev/null") {
  return run_measured(argv, dir, out_path).ns;
}

// The biggest few of a strace count, as a text.
std::string call_summary(const std::map<std::string, uint64_t>& calls) {
  if (calls.empty()) return "no count (strace could not attach)";
  std::vector<std::pair<uint64_t, std::string>> v;
  uint64_t total = 0;
  for (auto& [name, n] : calls) {
    if (name == "total") total = n;
    else v.push_back({n, name});
  }
  std::sort(v.rbegin(), v.rend());
  std::string out = thousands(total) + " calls";
  for (size_t i = 0; i < v.size() && i < 6; ++i) out += (i ? ", " : ": ") + thousands(v[i].first) + " " + v[i].second;
  for (const char* name : {"fsync", "fdatasync", "rename", "renameat", "renameat2"})
    if (calls.count(name) && std::none_of(v.begin(), v.begin() + std::min<size_t>(6, v.size()),
                                          [&](auto& p) { return p.second == name; }))
      out += ", " + thousands(calls.at(name)) + " " + name;
  return out;
}

// ---------------------------------------------------------------- keys and screens

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kBackspace = "\x7f";

std::string down_key(const PtySession& s) { return s.screen().app_cursor_keys() ? "\x1bOB" : "\x1b[B"; }

const std::string kPrompt = "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)";

bool menu_shown(const ScreenModel& s) {
  return s.text_at(5, 36, 11) == "PROPLEX 3.0" && s.text_at(20, 15, 25) == "Please Enter Your Choice:" &&
         s.text_at(20, 41, 1) == "▬";
}

// The program on a pseudo-terminal, and the steps a user takes in it.
struct Proplex {
  fs::path dir;
  PtySession s;
  explicit Proplex(const fs::path& d) : dir(d), s({g_opt.proplex}, d.string()) {}
  // The program started by argv (under valgrind, say).
  Proplex(const fs::path& d, const std::vector<std::string>& argv) : dir(d), s(argv, d.string()) {}

  // Keys typed while the title sound plays are dropped: press until the
  // menu shows, each press given try_ms.
  uint64_t title_to_menu(int title_ms = 10000, int try_ms = 500) {
    s.wait_text_at(22, 1, "PRESS ANY KEY TO CONTINUE...", title_ms);
    for (int i = 0; i < 40; ++i) {
      uint64_t b0 = s.bytes();
      s.send(kEnter);
      try {
        s.wait_for(menu_shown, try_ms, "the main menu");
        s.settle(100, 1000);
        return s.bytes() - b0;
      } catch (const Timeout&) {
      }
    }
    throw Timeout("no main menu after the title");
  }

  void menu_wait(int timeout_ms = 10000) { s.wait_for(menu_shown, timeout_ms, "the main menu"); }
  void choose(int item) { s.send(std::to_string(item) + kEnter); }

  void to_data_entry() {
    choose(1);
    s.wait_text_at(23, 20, kPrompt);
    s.settle(100, 1000);
  }
  // From the data entry prompt to the main menu.
  void leave_data_entry() {
    s.send("E");
    menu_wait();
    s.settle(50, 1000);
  }

  // Types text into a field that starts at (r, c) and waits for it to show.
  void type_field(int r, int c, const std::string& text) {
    s.send(text);
    s.wait_text_at(r, c, text);
  }

  // At the prompt: A, and the cursor on the unit name.
  void start_add() {
    s.send("A");
    s.wait_for([](const ScreenModel& m) { return m.text_at(23, 20, 10) != kPrompt.substr(0, 10) &&
                                                 m.cursor_row() == 3 && m.cursor_col() == 20; },
               5000, "the unit name field of an add");
    s.settle(50, 1000);
  }
  // In the unit name of an add: a name, Enter through the other fields, and
  // the time from the last Enter to the prompt's return.
  int64_t finish_add(const std::string& name) {
    type_field(3, 20, name);
    for (int i = 0; i < 35; ++i) s.send(kEnter);
    s.wait_cursor(22, 65);
    s.settle(50, 2000);
    int64_t t0 = s.send(kEnter);
    int64_t t1 = s.wait_text_at(23, 20, kPrompt, 30000);
    return t1 - t0;
  }

  // At the prompt: a search command (V, C or D) for name; returns the time
  // from Enter to the question that shows the record found.
  int64_t search(const std::string& cmd, const std::string& name, int timeout_ms = 60000) {
    s.send(cmd);
    s.wait_for([](const ScreenModel& m) { return m.text_at(23, 20, 10) != kPrompt.substr(0, 10) &&
                                                 m.cursor_row() == 3 && m.cursor_col() == 20; },
               5000, "the unit name field of a search");
    s.settle(50, 1000);
    type_field(3, 20, name);
    int64_t t0 = s.send(kEnter);
    int64_t t1 = s.wait_text_at(23, 25, "IS THIS THE CORRECT RECORD? (Y/N)", timeout_ms);
    s.settle(30, 1000);
    return t1 - t0;
  }
  // After a view's search: yes to the record, no to printing it.
  void end_view() {
    s.send("Y");
    s.wait_text_at(23, 30, "PRINT THIS RECORD? (Y/N)");
    s.send("N");
    s.wait_text_at(23, 20, kPrompt);
    s.settle(30, 1000);
  }
  // After a delete's search: yes, and the time to the prompt's return.
  int64_t confirm_delete() {
    int64_t t0 = s.send("Y");
    int64_t t1 = s.wait_text_at(23, 20, kPrompt, 60000);
    s.settle(30, 1000);
    return t1 - t0;
  }

  // From the main menu: a report (item 2 or 3) with its one answer typed
  // after its prompt on row 15; time from Enter to the main menu again.
  int64_t report(int item, const std::string& prompt, const std::string& answer, int timeout_ms = 120000) {
    choose(item);
    s.wait_text_at(15, 30, prompt);
    s.send(answer);
    int after = 30 + static_cast<int>(prompt.size());
    s.wait_for([&](const ScreenModel& m) { return m.text_at(15, after, 4).find(answer) != std::string::npos; },
               5000, "the answer typed after \"" + prompt + "\"");
    int64_t t0 = s.send(kEnter);
    int64_t t1 = s.wait_for(menu_shown, timeout_ms, "the main menu after \"" + prompt + "\"");
    s.settle(50, 1000);
    return t1 - t0;
  }
  int64_t bookkeeping() { return report(2, "HOW MANY COPIES? ", "1"); }
  int64_t entries() { return report(3, "READY TO PRINT? (Y/N)", "Y"); }

  // From the main menu: the exit, and the key on the exit screen.
  void quit() {
    choose(6);
    s.wait_text_at(22, 1, "PRESS ANY KEY TO ENTER DOS...");
    int status;
    for (int i = 0; i < 40; ++i) {
      s.send(kEnter);
      if (s.wait_end(500, status)) return;
    }
    s.stop();
  }
};

// vim -u NONE on a pseudo-terminal, ready for keys.
struct Vim {
  PtySession s;
  explicit Vim(const fs::path& d) : s({g_opt.vim, "-u", "NONE"}, d.string()) {
    s.wait_text_at(2, 1, "~");
    s.settle(200, 3000);
  }
};

// ---------------------------------------------------------------- measurements

struct Idle {
  double secs = 0, wakeups = 0, cpu_pct = 0, bytes_per_s = 0, cells_per_s = 0;
  double clock_max_gap_s = 0;
  int clock_changes = 0;
  uint64_t switches = 0;  // voluntary context switches over the window
  int seconds = 0;        // seconds of the wall clock begun within it: an idle clock's ticks
};

// The wall clock, which a clock on the screen follows.
int64_t wall_ns() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
constexpr int64_t kSecondNs = 1'000'000'000;

// The next moment half a second after a second of the wall clock began, at
// least 50 ms away: an idle clock sleeps then, between two of its ticks.
int64_t next_half_second() {
  const int64_t w = wall_ns();
  int64_t t = w / kSecondNs * kSecondNs + kSecondNs / 2;
  if (t < w + 50'000'000) t += kSecondNs;
  return t;
}

// Reads what s writes until the wall clock reaches t.
void pump_until_wall(PtySession& s, int64_t t) {
  const int64_t left_ms = (t - wall_ns()) / 1'000'000;
  if (left_ms > 0) s.watch(static_cast<int>(left_ms), [](const std::string&) {});
}

// What the /proc figures of one process came to over a window.
void window_figures(Idle& r, const ProcFigures& f0, const ProcFigures& f1, int64_t t0, int64_t t1, int64_t wall0,
                    int64_t wall1) {
  r.secs = static_cast<double>(t1 - t0) / 1e9;
  r.switches = f1.switches - f0.switches;
  r.wakeups = static_cast<double>(r.switches) / r.secs;
  r.cpu_pct = 100.0 * static_cast<double>(f1.cpu_ns - f0.cpu_ns) / static_cast<double>(t1 - t0);
  r.seconds = static_cast<int>(wall1 / kSecondNs - wall0 / kSecondNs);
}

// A stretch without keys: context switches and CPU time of the program, and
// the bytes and changed cells that reach the terminal. With clock, also the
// changes of the time on row 1, and the stretch runs from half a second
// into a second to half a second into another, so that it holds whole
// ticks of the clock. With beside, that program's figures over the same
// stretch go to beside_idle.
Idle measure_idle(PtySession& s, int window_ms, bool clock = false, PtySession* beside = nullptr,
                  Idle* beside_idle = nullptr) {
  s.settle(150, 1500);
  if (clock) pump_until_wall(s, next_half_second());
  ProcFigures beside0 = beside ? proc_figures(beside->pid()) : ProcFigures{};
  ProcFigures f0 = proc_figures(s.pid());
  uint64_t b0 = s.bytes();
  int64_t t0 = now_ns(), wall0 = wall_ns();
  ScreenModel prev = s.screen();
  long cells = 0;
  std::string time_text = s.screen().text_at(1, 72, 8);
  std::vector<int64_t> changes{t0};
  auto each = [&](const std::string&) {
    cells += s.screen().cells_differing(prev);
    prev = s.screen();
    std::string t = s.screen().text_at(1, 72, 8);
    if (t != time_text) {
      time_text = t;
      changes.push_back(now_ns());
    }
  };
  // With the clock, whole seconds: the window ends half a second into one too.
  const int64_t end_wall = wall0 + std::max(1, (window_ms + 500) / 1000) * kSecondNs;
  s.watch(clock ? static_cast<int>((end_wall - wall_ns()) / 1'000'000) : window_ms, each);
  int64_t t1 = now_ns(), wall1 = wall_ns();
  ProcFigures f1 = proc_figures(s.pid());
  if (beside) {
    window_figures(*beside_idle, beside0, proc_figures(beside->pid()), t0, t1, wall0, wall1);
    while (beside->pump(0)) {  // what it wrote meanwhile, so that it never waits on its terminal
    }
  }
  changes.push_back(t1);
  Idle r;
  window_figures(r, f0, f1, t0, t1, wall0, wall1);
  r.bytes_per_s = static_cast<double>(s.bytes() - b0) / r.secs;
  r.cells_per_s = static_cast<double>(cells) / r.secs;
  if (clock) {
    r.clock_changes = static_cast<int>(changes.size()) - 2;
    for (size_t i = 1; i < changes.size(); ++i)
      r.clock_max_gap_s = std::max(r.clock_max_gap_s, static_cast<double>(changes[i] - changes[i - 1]) / 1e9);
  }
  return r;
}

// Windows of one screen as one: medians of the rates, the clock's changes
// and stretch over all of them.
Idle combined(const std::vector<Idle>& windows) {
  Idle all;
  std::vector<double> wake, cpu, bytes, cells;
  for (const Idle& w : windows) {
    wake.push_back(w.wakeups);
    cpu.push_back(w.cpu_pct);
    bytes.push_back(w.bytes_per_s);
    cells.push_back(w.cells_per_s);
    all.secs += w.secs;
    all.clock_changes += w.clock_changes;
    all.clock_max_gap_s = std::max(all.clock_max_gap_s, w.clock_max_gap_s);
  }
  all.wakeups = median(wake);
  all.cpu_pct = median(cpu);
  all.bytes_per_s = median(bytes);
  all.cells_per_s = median(cells);
  return all;
}

struct Echo {
  std::vector<double> latency_ms;  // key written -> first byte back
  std::vector<double> char_bytes;  // bytes of the echo of one typed character
};

// Types a character and takes it back with Backspace, n times, in a text
// field that is empty and has room; each key waits for its whole echo.
void measure_echo(PtySession& s, int n, Echo& out) {
  const char letters[] = "KMPRWX";
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      uint64_t b0 = s.bytes();
      int64_t t0 = s.send(k == 0 ? std::string(1, letters[i % 6]) : kBackspace);
      int64_t t1 = s.wait_output(2000);
      s.settle(15, 1000);
      out.latency_ms.push_back(ms(t1 - t0));
      if (k == 0) out.char_bytes.push_back(static_cast<double>(s.bytes() - b0));
    }
  }
}

std::string idle_goal(bool clock) { return clock ? "<= 1.1/s (the clock)" : "<= 0.2/s (none)"; }

// ---------------------------------------------------------------- the run

struct Figures {
  // References.
  std::optional<Idle> vim_idle;
  Echo vim_echo;
  uint64_t vim_rss_kb = 0;
  std::vector<double> vim_start_ms, prog_start_ms;
  std::vector<double> cat_ms, cp_sync_ms;
  CallCounts cat_calls;
  std::vector<double> floor_cpu_pct;  // idle_floor, window by window
  // The idle main menu's ticks beside the floor's: voluntary context
  // switches per tick window by window, the system calls of each second
  // under strace, and user-space instructions per tick window by window
  // under callgrind.
  std::vector<double> menu_switches_per_tick, floor_switches_per_tick;
  std::vector<CallCounts> menu_tick_calls, floor_tick_calls;
  std::vector<double> menu_tick_instructions, floor_tick_instructions;
  std::vector<double> delete_floor_ms;  // delete_floor, just before each delete
  // The reference measured just before each timed pass, pass by pass.
  std::vector<double> bookkeeping_ref, entries_ref, search_ref, delete_ref, unit_list_ref;
  // The program's.
  std::map<std::string, Idle> idle;  // by screen
  std::vector<double> menu_cpu_pct;   // the main menu, window by window, in turn with the floor's
  Echo echo;
  std::optional<uint64_t> full_repaint, rss_small, rss_big;
  std::vector<double> down_bytes;
  std::vector<double> add_small_ms, add_big_ms, bookkeeping_ms, entries_ms, search_ms, delete_ms;
  std::vector<double> unit_list_ms;                        // F2 to the list of units on the screen
  std::optional<uint64_t> unit_list_before_kb, unit_list_peak_kb;  // VmHWM before the first F2, after the last
  std::vector<double> export_ms, export_cat_ms;             // proplex --export csv and cat, in turn
  std::vector<double> export_big_kb, export_small_kb;       // the export's peak memory, big and 10 records
  std::vector<double> import_ms, import_export_ms;          // --import --apply, and the export of its file
  std::vector<double> import_big_kb, import_small_kb;       // the import's peak memory, big and 10 records
  // --print of each report, in turn with the menus' report of the same
  // books; its peak memory on those books and on books of 10 records.
  std::map<std::string, std::vector<double>> print_ms, print_menu_ms, print_big_kb, print_small_kb;
  std::map<std::string, std::vector<double>> print_start_ms;  // the menus' report + --print of 10 units
  std::vector<double> close_ms, close_ref_ms;       // --close-year --no-paper, and cp -a + sync just before it
  // --close-year with its paper, and the same paper made by the commands that print and export it
  std::vector<double> paper_close_ms, paper_ref_ms;
  std::vector<double> undo_ms, undo_delete_ms;      // the undo of a delete, and that delete
  std::map<std::string, std::map<std::string, uint64_t>> calls;  // by operation
  std::map<std::string, std::string> errors;                     // by step
};

Figures F;

bool have_vim() { return access(g_opt.vim.c_str(), X_OK) == 0; }

// Runs a step; a step that fails is written down and the run goes on.
template <class Fn>
void step(const std::string& name, Fn fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::string what = e.what();
    F.errors[name] = what.substr(0, what.find("; the screen"));
    std::fprintf(stderr, "pty_bench: %s: %s\n", name.c_str(), e.what());
  }
}

void start_up(const fs::path& small, const fs::path& vimdir) {
  int n = g_opt.quick ? 2 : 15;
  auto program = [&] {
    PtySession p({g_opt.proplex}, small.string());
    int64_t t = p.wait_output(10000);
    F.prog_start_ms.push_back(ms(t - p.started_ns()));
    p.wait_text_at(22, 1, "PRESS ANY KEY TO CONTINUE...");
  };
  auto vim = [&] {
    if (!have_vim()) return;
    PtySession v({g_opt.vim, "-u", "NONE"}, vimdir.string());
    int64_t t = v.wait_output(10000);
    F.vim_start_ms.push_back(ms(t - v.started_ns()));
    v.wait_text_at(2, 1, "~");
  };
  // Pair by pair, each first in every other pair, so that neither always
  // starts in the wake of the other's exit.
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      program();
      vim();
    } else {
      vim();
      program();
    }
  }
}

void vim_reference(const fs::path& dir) {
  Vim v(dir);
  F.vim_idle = measure_idle(v.s, g_opt.quick ? 1000 : 6000);
  v.s.send("i");
  v.s.settle(100, 2000);
  F.vim_rss_kb = peak_rss_kb(v.s.pid());
  v.s.send(kEsc + ":q!" + kEnter);
  int status;
  v.s.wait_end(3000, status);
}

// Voluntary context switches per tick of a window of whole ticks.
double per_tick(const Idle& w) { return w.seconds > 0 ? static_cast<double>(w.switches) / w.seconds : NAN; }

// The system calls of the idle program and of the floor, second by second,
// both under strace over the same whole seconds of the wall clock (the
// trace's times are the wall clock's too).
void tick_calls(PtySession& prog, PtySession& floor, const fs::path& dir) {
  const int seconds = g_opt.quick ? 2 : 10;
  pump_until_wall(prog, next_half_second());
  Strace traced_prog(g_opt.strace, prog.pid(), dir / "ticks-program.txt", Strace::kTimes);
  Strace traced_floor(g_opt.strace, floor.pid(), dir / "ticks-floor.txt", Strace::kTimes);
  if (!traced_prog.attached() || !traced_floor.attached())
    throw std::runtime_error("strace could not attach (" + g_opt.strace + ")");
  const int64_t from = wall_ns() / kSecondNs + 1;
  pump_until_wall(prog, (from + seconds) * kSecondNs + kSecondNs / 2);
  traced_prog.finish();
  traced_floor.finish();
  while (floor.pump(0)) {
  }
  auto seconds_of = [&](const char* name) {
    std::ifstream in(dir / name);
    std::vector<CallCounts> v;
    for (auto& [second, calls] : calls_by_second(in, from, from + seconds)) v.push_back(calls);
    return v;
  };
  F.menu_tick_calls = seconds_of("ticks-program.txt");
  F.floor_tick_calls = seconds_of("ticks-floor.txt");
}

// The idle main menu and the floor, each under callgrind, zeroed and then
// dumped together half a second into a second, window by window: the
// user-space instructions per tick of each. A command reaches each at its
// next tick, and each window's ticks are the whole seconds between the
// moments its commands were carried out.
void tick_instructions(const fs::path& dir, const fs::path& work) {
  for (const std::string& tool : {g_opt.valgrind, g_opt.vgdb})
    if (access(tool.c_str(), X_OK) != 0) throw std::runtime_error(tool + " is not installed");
  Callgrind cg(g_opt.valgrind, g_opt.vgdb, work);
  Proplex p(dir, cg.wrap("program", {g_opt.plain_proplex}));
  PtySession floor(cg.wrap("floor", {g_opt.floor}), dir.string());
  p.title_to_menu(120000, 3000);
  p.s.settle(1000, 10000);
  const std::vector<pid_t> pids{p.s.pid(), floor.pid()};
  pump_until_wall(p.s, next_half_second());
  std::vector<int64_t> at = cg.command(pids, "zero", 10000);
  const int ticks = g_opt.quick ? 2 : 3;
  for (int w = 1; w <= (g_opt.quick ? 2 : 5); ++w) {
    pump_until_wall(p.s, (wall_ns() / kSecondNs + ticks - 1) * kSecondNs + kSecondNs / 2);
    const std::vector<int64_t> now = cg.command(pids, "dump", 10000);
    while (floor.pump(0)) {
    }
    for (size_t i = 0; i < pids.size(); ++i) {
      const char* name = i == 0 ? "program" : "floor";
      if (!at[i] || !now[i]) throw std::runtime_error(std::string("vgdb could not reach the ") + name);
      const int64_t k = std::llround(static_cast<double>(now[i] - at[i]) / 1e9);
      const int64_t n = cg.dumped(name, w);
      if (k < 1 || n < 0) throw std::runtime_error(std::string("no count of the ") + name + "'s window");
      (i == 0 ? F.menu_tick_instructions : F.floor_tick_instructions).push_back(static_cast<double>(n) / k);
    }
    at = now;
  }
  floor.send("q");
  p.quit();
}

// The idle main menu beside the floor, idle at the same time, window by
// window, so that each window's figures see the same machine; then the
// system calls of their ticks.
void menu_idle(PtySession& menu, const fs::path& dir, int window) {
  std::optional<PtySession> floor;
  if (access(g_opt.floor.c_str(), X_OK) == 0) floor.emplace(std::vector<std::string>{g_opt.floor}, dir.string());
  else g_details.push_back("no idle floor program (" + g_opt.floor + "): the idle main menu has no floor");
  std::vector<Idle> windows;
  for (int i = 0; i < (g_opt.quick ? 2 : 11); ++i) {
    Idle floor_idle;
    windows.push_back(measure_idle(menu, window, true, floor ? &*floor : nullptr, &floor_idle));
    F.menu_cpu_pct.push_back(windows.back().cpu_pct);
    F.menu_switches_per_tick.push_back(per_tick(windows.back()));
    if (floor) {
      F.floor_cpu_pct.push_back(floor_idle.cpu_pct);
      F.floor_switches_per_tick.push_back(per_tick(floor_idle));
    }
  }
  F.idle["main menu"] = combined(windows);
  if (floor) {
    tick_calls(menu, *floor, dir);
    floor->send("q");
  }
}

// The screens that wait for a key, a few keys and an add, on 10 records;
// then the reports, so that the peak memory compares with the big run.
void small_run(const fs::path& dir, const fs::path& vimdir) {
  Proplex p(dir);
  F.full_repaint = p.title_to_menu();
  int window = g_opt.quick ? 600 : 4000, short_window = g_opt.quick ? 600 : 6000;
  step("main menu idle", [&] { menu_idle(p.s, dir, window); });
  step("Down on the main menu", [&] {
    // Just after the clock has moved, so that the next second does not fall in.
    std::string key = down_key(p.s);
    for (int i = 0, tries = 0; i < (g_opt.quick ? 2 : 7) && tries < 30; ++tries) {
      std::string t0 = p.s.screen().text_at(1, 72, 8);
      p.s.wait_for([&](const ScreenModel& m) { return m.text_at(1, 72, 8) != t0; }, 2500, "the clock to move");
      p.s.settle(30, 500);
      std::string clock = p.s.screen().text_at(1, 72, 8);
      uint64_t b0 = p.s.bytes();
      p.s.send(key);
      p.s.wait_output(2000);
      p.s.settle(60, 800);
      if (p.s.screen().text_at(1, 72, 8) != clock) continue;  // the clock fell in after all
      F.down_bytes.push_back(static_cast<double>(p.s.bytes() - b0));
      ++i;
    }
  });
  step("calculator idle", [&] {
    p.choose(4);
    p.s.wait_text("Calculator");
    F.idle["calculator"] = measure_idle(p.s, short_window);
    // Esc alone: the next key only once the calculator has gone, or the two read as Alt and a key.
    p.s.send(kEsc);
    p.s.wait_for([](const ScreenModel& m) { return !m.contains("Calculator") && menu_shown(m); }, 10000,
                 "the main menu after the calculator");
    p.s.settle(50, 1000);
  });
  step("data entry", [&] {
    p.to_data_entry();
    F.idle["data entry prompt"] = measure_idle(p.s, short_window);
    p.start_add();
    F.idle["text field"] = measure_idle(p.s, short_window);
    // In turn with vim's, a round of each at a time, so that both see the same machine.
    std::optional<Vim> vim;
    if (have_vim()) {
      vim.emplace(vimdir);
      vim->s.send("i");
      vim->s.settle(100, 2000);
    }
    for (int round = 0; round < (g_opt.quick ? 1 : 10); ++round) {
      measure_echo(p.s, g_opt.quick ? 5 : 20, F.echo);
      if (vim) measure_echo(vim->s, g_opt.quick ? 5 : 20, F.vim_echo);
    }
    if (vim) {
      F.vim_rss_kb = std::max(F.vim_rss_kb, peak_rss_kb(vim->s.pid()));  // after its echo test
      vim->s.send(kEsc + ":q!" + kEnter);
      int status;
      vim->s.wait_end(3000, status);
    }
    // Adds for the memory figure; the add's time is taken in the big run, in
    // turn with the add at 32,766.
    p.finish_add("BENCH ADD 1");
    for (int i = 2; i <= (g_opt.quick ? 2 : 7); ++i) {
      p.start_add();
      p.finish_add("BENCH ADD " + std::to_string(i));
    }
    p.search("V", unit_name(10), 10000);
    p.end_view();
    p.leave_data_entry();
  });
  step("reports on 10 records", [&] {
    p.bookkeeping();
    p.entries();
  });
  F.rss_small = peak_rss_kb(p.s.pid());
  p.quit();
}

// The delete's floor on the copy of RENT.XD that cp+sync made: the time it
// gives for its own writes and syncs, not its start.
void delete_floor(const fs::path& dir) {
  if (access(g_opt.delete_floor.c_str(), X_OK) != 0) return;
  const fs::path out = dir / "delete-floor.txt";
  run_timed({g_opt.delete_floor, "RENT.COPY"}, dir, out.c_str());
  long long ns = 0;
  std::ifstream(out) >> ns;
  if (ns <= 0) throw std::runtime_error("delete_floor printed no time");
  F.delete_floor_ms.push_back(static_cast<double>(ns) / 1e6);
  fs::remove(out);
}

// The file system of dir synced whole: what the harness changed on it is on
// the disk before the next figure, which should not pay for its commit.
void sync_disk(const fs::path& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) throw std::runtime_error("cannot sync the disk of " + dir.string());
  close(fd);
}

// cat and cp+sync of RENT.XD, the references of a pass; before a delete,
// then the delete's floor on that copy. The floor starts on a disk the
// copy's sync left clean; so does the delete after it, with the copy's
// removal synced: else its first sync would commit the freeing of the
// copy's 13 MB, which the floor never pays.
void references(const fs::path& dir, bool before_delete = false) {
  F.cat_ms.push_back(ms(run_timed({"cat", "RENT.XD"}, dir)));
  fs::remove(dir / "RENT.COPY");
  int64_t cp = run_timed({"cp", "RENT.XD", "RENT.COPY"}, dir);
  int64_t sync = run_timed({"sync", "RENT.COPY"}, dir);
  F.cp_sync_ms.push_back(ms(cp + sync));
  if (before_delete) delete_floor(dir);
  fs::remove(dir / "RENT.COPY");
  if (before_delete) sync_disk(dir);
}

// Under strace: fn() is the operation; its calls go under name.
template <class Fn>
void traced(Proplex& p, const std::string& name, Fn fn) {
  if (g_opt.quick) {
    fn();
    return;
  }
  Strace st(g_opt.strace, p.s.pid(), p.dir / ("strace-" + name + ".txt"));
  fn();
  if (st.attached()) F.calls[name] = st.finish();
}

// The CSV export without the screen, to /dev/null as cat's output goes, in
// turn with cat of the same RENT.XD; its peak memory beside the same export
// of the 10-record books (the program at rest: what it needs whatever the
// size of the books).
void export_run(const fs::path& big, const fs::path& small) {
  int reps = g_opt.quick ? 1 : 7;
  for (int i = 0; i < reps; ++i) {
    F.export_cat_ms.push_back(ms(run_measured({"cat", "RENT.XD"}, big).ns));
    Measured e = run_measured({g_opt.proplex, "--export", "csv"}, big);
    F.export_ms.push_back(ms(e.ns));
    F.export_big_kb.push_back(static_cast<double>(e.peak_kb));
    F.export_small_kb.push_back(static_cast<double>(run_measured({g_opt.proplex, "--export", "csv"}, small).peak_kb));
  }
}

// The run's books: small and adds of 10 records and big of --records for
// the screens; quiet, a copy of big that no screen opens (the commands
// without the screen refuse books in use), and rest, 10 records beside it.
struct Folders {
  fs::path root, small, big, vim, adds, quiet, rest;
};

// The calls of a whole command run in dir under strace -c -f; none in a
// quick run.
CallCounts traced_command(const std::vector<std::string>& argv, const fs::path& dir) {
  if (g_opt.quick || access(g_opt.strace.c_str(), X_OK) != 0) return {};
  const fs::path out = dir / "strace-command.txt";
  std::vector<std::string> all = {g_opt.strace, "-c", "-f", "-q", "-o", out.string()};
  all.insert(all.end(), argv.begin(), argv.end());
  run_timed(all, dir);
  CallCounts calls = Strace::counts(out);
  fs::remove(out);
  return calls;
}

std::vector<std::string> print_command(const std::string& report, const fs::path& books, const fs::path& out) {
  return {g_opt.proplex, "--print", report, "-d", books.string(), "-p", out.string()};
}

// --print of the report, to a printer file of its own, on the quiet books
// just after the menus printed the same report of the same records in
// menu_ms, then on the 10 records of rest: its time beside the menus', and
// the peak memory of each.
void print_pass(const std::string& report, const Folders& f, double menu_ms) {
  const fs::path out = f.root / "print.txt";
  fs::remove(out);
  const Measured big = run_measured(print_command(report, f.quiet, out), f.root);
  std::error_code ec;
  if (fs::file_size(out, ec) == 0) throw std::runtime_error("--print " + report + " printed nothing");
  fs::remove(out);
  const Measured small = run_measured(print_command(report, f.rest, out), f.root);
  fs::remove(out);
  F.print_ms[report].push_back(ms(big.ns));
  F.print_menu_ms[report].push_back(menu_ms);
  F.print_start_ms[report].push_back(menu_ms + ms(small.ns));
  F.print_big_kb[report].push_back(static_cast<double>(big.peak_kb));
  F.print_small_kb[report].push_back(static_cast<double>(small.peak_kb));
}

// Both reports from the main menu on the big books, each pass just after
// cat of them and followed by --print of the same report.
void report_passes(Proplex& p, const Folders& f, int reps) {
  struct Report {
    std::string name, key;
    std::vector<double>*times, *refs;
  };
  const Report reports[] = {{"bookkeeping", "bookkeeping report", &F.bookkeeping_ms, &F.bookkeeping_ref},
                            {"entries", "entries report", &F.entries_ms, &F.entries_ref}};
  for (const Report& r : reports)
    step(r.key, [&] {
      for (int i = 0; i < reps; ++i) {
        references(f.big);
        r.times->push_back(ms(r.name == "bookkeeping" ? p.bookkeeping() : p.entries()));
        r.refs->push_back(F.cat_ms.back());
        step("--print " + r.name, [&] { print_pass(r.name, f, r.times->back()); });
      }
      traced(p, r.key, [&] { r.name == "bookkeeping" ? p.bookkeeping() : p.entries(); });
      const fs::path out = f.root / "print.txt";
      if (!g_opt.quick) F.calls["--print " + r.name] = traced_command(print_command(r.name, f.quiet, out), f.root);
      fs::remove(out);
    });
}

// At the data entry prompt: deletes of record 1 and adds at the end, in
// turn; adds holds books of 10 records, where a second program adds a unit
// after each add on the big books, so that the two adds see the same machine.
void delete_add_passes(Proplex& p, const fs::path& adds, int reps) {
  const fs::path& dir = p.dir;
  int deleted = 0;  // record k + 1 is first after k deletes
  auto one_delete = [&](bool trace) {
    p.search("D", unit_name(deleted + 1));
    int before = read_count(dir);
    if (trace) traced(p, "delete", [&] { p.confirm_delete(); });
    else {
      F.delete_ms.push_back(ms(p.confirm_delete()));
      F.delete_ref.push_back(F.cp_sync_ms.back());
    }
    ++deleted;
    if (read_count(dir) != before - 1)
      throw std::runtime_error("the delete left a count of " + std::to_string(read_count(dir)));
  };
  auto one_add = [&](bool trace) {
    p.start_add();
    int before = read_count(dir);
    std::string name = "BENCH ADD " + std::to_string(deleted);
    if (trace) traced(p, "add", [&] { p.finish_add(name); });
    else F.add_big_ms.push_back(ms(p.finish_add(name)));
    if (read_count(dir) != before + 1)
      throw std::runtime_error("the add left a count of " + std::to_string(read_count(dir)));
  };
  Proplex q(adds);
  q.title_to_menu();
  q.to_data_entry();
  for (int i = 0; i < reps; ++i) {
    references(dir, true);
    one_delete(false);
    one_add(false);
    q.start_add();
    F.add_small_ms.push_back(ms(q.finish_add("BENCH ADD " + std::to_string(i + 1))));
  }
  q.leave_data_entry();
  q.quit();
  if (!g_opt.quick) {
    one_delete(true);
    one_add(true);
  }
}

// The unit name of record n as RENT.XD in dir holds it, without its blanks.
std::string name_at(const fs::path& dir, int n) {
  std::ifstream in(dir / "RENT.XD", std::ios::binary);
  std::string name(25, ' ');
  in.seekg(static_cast<std::streamoff>(n - 1) * 401);
  in.read(name.data(), 25);
  if (!in) throw std::runtime_error("no record " + std::to_string(n) + " in " + (dir / "RENT.XD").string());
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// At the data entry prompt: a delete of record 1 taken back at once with U,
// pass by pass: the undo's time beside the delete's just before it. The
// books hold the same records after each pass.
void undo_passes(Proplex& p, int reps) {
  const fs::path& dir = p.dir;
  auto one = [&](bool trace) {
    const std::string first = name_at(dir, 1);
    p.search("D", first);
    const int before = read_count(dir);
    const double deleted = ms(p.confirm_delete());
    if (read_count(dir) != before - 1) throw std::runtime_error("the delete before the undo did not delete");
    p.s.send("U");
    p.s.wait_text_at(23, 21, "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)");
    p.s.settle(30, 1000);
    double undone = 0;
    auto take_back = [&] {
      const int64_t t0 = p.s.send("Y");
      undone = ms(p.s.wait_text_at(23, 20, kPrompt, 60000) - t0);
      p.s.settle(30, 1000);
    };
    if (trace) traced(p, "undo of a delete", take_back);
    else take_back();
    if (read_count(dir) != before || name_at(dir, 1) != first)
      throw std::runtime_error("the undo did not put back " + first + " as record 1");
    if (!trace) {
      F.undo_ms.push_back(undone);
      F.undo_delete_ms.push_back(deleted);
    }
  };
  for (int i = 0; i < reps; ++i) one(false);
  if (!g_opt.quick) one(true);
}

// The record passes on the big books.
void big_run(const Folders& f) {
  const int reps = g_opt.quick ? 1 : 7, n = g_opt.records;
  Proplex p(f.big);
  p.title_to_menu();
  report_passes(p, f, reps);
  step("data entry on the big books", [&] {
    p.to_data_entry();
    for (int i = 0; i < reps; ++i) {
      references(f.big);
      F.search_ms.push_back(ms(p.search("V", unit_name(n))));
      F.search_ref.push_back(F.cat_ms.back());
      p.end_view();
    }
    traced(p, "search", [&] { p.search("V", unit_name(n)); });
    p.end_view();
    // A delete and its floor each wait on the disk's other writers, in turn:
    // twice the pairs of the other rows keep their ratios' median steady.
    delete_add_passes(p, f.adds, g_opt.quick ? 1 : 2 * reps + 1);
    p.leave_data_entry();
  });
  step("undo of a delete", [&] {
    p.to_data_entry();
    undo_passes(p, reps);
    p.leave_data_entry();
  });
  F.rss_big = peak_rss_kb(p.s.pid());
  p.quit();
  F.cat_calls = traced_command({"cat", "RENT.XD"}, f.big);
}

// Removes a folder of books and what the program left in it; the copy a
// close keeps is read-only.
void remove_books(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

// Eight bytes of a file at off, or none.
std::string bytes_at(const fs::path& file, std::streamoff off) {
  std::ifstream in(file, std::ios::binary);
  std::string b(8, '\0');
  in.seekg(off);
  in.read(b.data(), 8);
  return in ? b : std::string();
}

// --import csv --apply of the export of the quiet books into a copy of the
// 10-record books, in turn with that export (each to and from a file); its
// peak memory beside the import of the 10 records' export into a folder
// without books (the program at rest). The copies of the books before go
// to a data home of the run's own.
void import_run(const fs::path& root, const fs::path& quiet, const fs::path& rest) {
  const fs::path csv = root / "import.csv", small_csv = root / "import-10.csv";
  const fs::path into = root / "import", empty = root / "import-empty";
  const std::string home = "XDG_DATA_HOME=" + (root / "data-home").string();
  run_timed({g_opt.proplex, "--export", "csv", "-d", rest.string(), "-o", small_csv.string()}, root);
  auto apply = [&](const fs::path& file, const fs::path& dir) {
    return run_measured({"env", home, g_opt.proplex, "--import", "csv", file.string(), "-d", dir.string(), "--apply"},
                        root);
  };
  for (int i = 0; i < (g_opt.quick ? 1 : 7); ++i) {
    const Measured e = run_measured({g_opt.proplex, "--export", "csv", "-d", quiet.string(), "-o", csv.string()}, root);
    remove_books(into);
    run_timed({"cp", "-a", rest.string(), into.string()}, root);
    const Measured im = apply(csv, into);
    remove_books(empty);
    fs::create_directories(empty);
    F.import_export_ms.push_back(ms(e.ns));
    F.import_ms.push_back(ms(im.ns));
    F.import_big_kb.push_back(static_cast<double>(im.peak_kb));
    F.import_small_kb.push_back(static_cast<double>(apply(small_csv, empty).peak_kb));
  }
  remove_books(into);
  remove_books(empty);
  fs::remove_all(root / "data-home");
  fs::remove(csv);
  fs::remove(small_csv);
}

// The year a close may take all year round: the last one.
std::string last_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900 - 1);
}

// A copy of the quiet books at copy made by cp -a, and synced (both files
// and the folder): its time, the floor of a close.
int64_t fresh_copy(const Folders& f, const fs::path& copy) {
  remove_books(copy);
  const int64_t cp = run_timed({"cp", "-a", f.quiet.string(), copy.string()}, f.root);
  return cp + run_timed({"sync", (copy / "RENT.XD").string(), (copy / "PXMAXREC.XD").string(), copy.string()}, f.root);
}

// The year kept as it was, and the first unit's rents now 0.
void check_closed(const Folders& f, const fs::path& copy, const std::string& year) {
  if (bytes_at(copy / year / "RENT.XD", 160) != bytes_at(f.quiet / "RENT.XD", 160) ||
      bytes_at(copy / "RENT.XD", 160) != std::string(8, '\0'))
    throw std::runtime_error("--close-year " + year + " did not keep the year and zero its rents");
}

// --close-year of last year with --yes --no-paper, on a copy of the quiet
// books that cp -a and sync (of both files and the folder) have just made,
// pass by pass: the close's time beside the copy's. Each close is checked:
// the year kept as it was, the first unit's rents now 0.
void close_passes(const Folders& f) {
  const std::string year = last_year();
  const fs::path copy = f.root / "close";
  const std::vector<std::string> close = {g_opt.proplex, "--close-year", year, "-d", copy.string(), "--yes",
                                          "--no-paper"};
  for (int i = 0; i < (g_opt.quick ? 1 : 7); ++i) {
    const double ref = ms(fresh_copy(f, copy));
    const double closed = ms(run_timed(close, f.root));
    check_closed(f, copy, year);
    F.close_ref_ms.push_back(ref);
    F.close_ms.push_back(closed);
  }
  if (!g_opt.quick) {
    fresh_copy(f, copy);
    F.calls["--close-year"] = traced_command(close, f.root);
  }
  remove_books(copy);
}

// --close-year with its paper beside what the same paper costs made by the
// commands a user would give: the close without it, then the four reports
// printed to PDFs and the books exported, all from the year's copy.
void paper_close_passes(const Folders& f) {
  const std::string year = last_year();
  const fs::path copy = f.root / "close", pdfs = f.root / "pdfs";
  const std::string d = copy.string();
  for (int i = 0; i < (g_opt.quick ? 1 : 3); ++i) {
    fresh_copy(f, copy);
    const double with_paper = ms(run_timed({g_opt.proplex, "--close-year", year, "-d", d, "--yes"}, f.root));
    check_closed(f, copy, year);
    fresh_copy(f, copy);
    fs::remove_all(pdfs);
    double ref = ms(run_timed({g_opt.proplex, "--close-year", year, "-d", d, "--yes", "--no-paper"}, f.root));
    for (const char* report : {"bookkeeping", "entries", "tax-summary", "arrears"})
      ref += ms(run_timed({g_opt.proplex, "--print", report, "-d", d, "--year", year, "-p", "pdf:" + pdfs.string()},
                          f.root));
    ref += ms(run_timed({g_opt.proplex, "--export", "csv", "-d", d, "--year", year, "-o", (pdfs / "books.csv").string()},
                        f.root));
    F.paper_close_ms.push_back(with_paper);
    F.paper_ref_ms.push_back(ref);
  }
  fs::remove_all(pdfs);
  remove_books(copy);
}

// The list of units (F2 in the unit name of a change) on the big books, in a
// program of its own that has done nothing else: the time from F2 to the
// list's last row on the screen, and the peak memory before and after.
void unit_list_run(const fs::path& dir) {
  int reps = g_opt.quick ? 1 : 7;
  Proplex p(dir);
  p.title_to_menu();
  p.to_data_entry();
  p.s.send("C");
  p.s.wait_for([](const ScreenModel& m) { return m.cursor_row() == 3 && m.cursor_col() == 20; }, 5000,
               "the unit name field of a change");
  p.s.settle(50, 1000);
  F.unit_list_before_kb = peak_rss_kb(p.s.pid());
  const std::string last_row = " " + unit_name(15);  // the window's fifteenth unit by name
  for (int i = 0; i < reps; ++i) {
    references(dir);
    int64_t t0 = p.s.send("\x1bOQ");  // F2
    int64_t t1 = p.s.wait_text_at(20, 7, last_row, 30000);
    F.unit_list_ms.push_back(ms(t1 - t0));
    F.unit_list_ref.push_back(F.cat_ms.back());
    p.s.settle(30, 1000);
    p.s.send(kEsc);
    p.s.wait_for([&](const ScreenModel& m) { return m.text_at(20, 7, last_row.size()) != last_row; }, 5000,
                 "the list to close");
    p.s.settle(50, 1000);
  }
  F.unit_list_peak_kb = peak_rss_kb(p.s.pid());
  p.s.send(kEnter);  // the empty name: not found, a key, the prompt
  p.s.wait_text_at(15, 33, "RECORD NOT FOUND");
  p.s.send(kEnter);
  p.s.wait_text_at(23, 20, kPrompt);
  p.leave_data_entry();
  p.quit();
}

// ---------------------------------------------------------------- the rows

std::string ms_text(double v) { return std::isfinite(v) ? fmt(v < 10 ? "%.2f ms" : "%.1f ms", v) : "-"; }
std::string kb_text(double kb) { return fmt("%.1f MB", kb / 1024); }

// A row judged on the median of the ratios pass by pass, each figure
// beside the reference measured with it.
void paired_row(const std::string& name, const std::vector<double>& v, const std::vector<double>& refs,
                const std::string& ref_name, const std::string& goal, double factor) {
  if (v.empty() || refs.size() != v.size()) { failed_row(name, "not measured", goal); return; }
  std::vector<double> ratios;
  for (size_t i = 0; i < v.size(); ++i) ratios.push_back(v[i] / refs[i]);
  add_row(name, spread(v, ms_text), ref_name + " " + spread(refs, ms_text), spread(ratios, ratio_text), goal,
          median(ratios) <= factor);
}

// A peak memory judged by how far it is above the same program's on books
// of 10 records, the program at rest: at most limit_kb (below it, unless
// inclusive).
void memory_above_row(const std::string& name, const std::vector<double>& big_kb, const std::vector<double>& small_kb,
                      const std::string& ref_name, const std::string& goal, double limit_kb, bool inclusive) {
  if (big_kb.empty() || small_kb.empty()) { failed_row(name, "not measured", goal); return; }
  double big = median(big_kb), small = median(small_kb);
  add_row(name, kb_text(big) + fmt(" (+%.2f MB)", (big - small) / 1024), ref_name + " " + kb_text(small),
          ratio(big, small), goal, inclusive ? big - small <= limit_kb : big - small < limit_kb);
}

// The second of a trace whose count of calls is the median of all.
CallCounts median_second(std::vector<CallCounts> seconds) {
  std::sort(seconds.begin(), seconds.end(),
            [](const CallCounts& a, const CallCounts& b) { return total_calls(a) < total_calls(b); });
  return seconds[seconds.size() / 2];
}

std::string per_second_list(const std::vector<CallCounts>& seconds) {
  std::string out;
  for (const CallCounts& c : seconds) {
    if (!out.empty()) out += ' ';
    out += std::to_string(total_calls(c));
  }
  return out;
}

// An idle tick costs at most this many times the floor's user-space
// instructions: the program's tick does what the floor's does and looks at
// the one row of its page that the clock wrote, through its screen model
// and terminal writer, about a hundred times the floor's few instructions;
// a loop over the page or the cells of every row at each tick costs as much
// again and more.
constexpr double kTickInstructionFactor = 150;

// The idle main menu's tick beside the floor's: what it takes each second,
// counted rather than timed, so that a busy machine does not move it.
void tick_rows() {
  const std::string same = "= the floor's";
  const std::string calls_row = "system calls per tick: idle main menu";
  if (F.menu_tick_calls.empty() || F.floor_tick_calls.empty()) failed_row(calls_row, "not measured", same);
  else {
    const CallCounts prog = median_second(F.menu_tick_calls), floor = median_second(F.floor_tick_calls);
    const double n = static_cast<double>(total_calls(prog)), floor_n = static_cast<double>(total_calls(floor));
    add_row(calls_row, calls_text(prog), "floor " + calls_text(floor), ratio(n, floor_n), same, n <= floor_n);
    g_details.push_back("system calls of the idle main menu, second by second: " + per_second_list(F.menu_tick_calls) +
                        "; the floor's: " + per_second_list(F.floor_tick_calls));
  }
  auto two = [](double v) { return fmt("%.2f", v); };
  const std::string wake_row = "wake-ups per tick: idle main menu";
  if (F.menu_switches_per_tick.empty() || F.floor_switches_per_tick.empty()) failed_row(wake_row, "not measured", same);
  else {
    double m = median(F.menu_switches_per_tick), floor_m = median(F.floor_switches_per_tick);
    add_row(wake_row, spread(F.menu_switches_per_tick, two), "floor " + spread(F.floor_switches_per_tick, two),
            ratio(m, floor_m), same, m <= floor_m);
  }
  const std::string instr_row = "user-space instructions per tick: idle main menu";
  const std::string goal = fmt("<= %.0fx the floor's", kTickInstructionFactor);
  if (F.menu_tick_instructions.empty() || F.floor_tick_instructions.empty()) failed_row(instr_row, "not measured", goal);
  else {
    auto count = [](double v) { return thousands(static_cast<uint64_t>(std::llround(v))); };
    double m = median(F.menu_tick_instructions), floor_m = median(F.floor_tick_instructions);
    add_row(instr_row, spread(F.menu_tick_instructions, count), "floor " + spread(F.floor_tick_instructions, count),
            ratio(m, floor_m), goal, m <= kTickInstructionFactor * floor_m);
  }
}

// Wake-ups and CPU while each screen waits for a key.
void idle_rows() {
  double vim_wake = F.vim_idle ? F.vim_idle->wakeups : NAN;
  double vim_cpu = F.vim_idle ? F.vim_idle->cpu_pct : NAN;
  std::string vim_wake_text = F.vim_idle ? fmt("vim %.1f/s", vim_wake) : "no vim";
  std::string vim_cpu_text = F.vim_idle ? fmt("vim %.3f%%", vim_cpu) : "no vim";
  const char* screens[] = {"main menu", "data entry prompt", "text field", "calculator"};
  for (const char* sc : screens) {
    std::string name = std::string("wake-ups while waiting: ") + sc;
    bool clock = std::string(sc) == "main menu";
    if (!F.idle.count(sc)) { failed_row(name, "not reached", idle_goal(clock)); continue; }
    const Idle& i = F.idle[sc];
    add_row(name, fmt("%.1f/s", i.wakeups), vim_wake_text, ratio(i.wakeups, vim_wake), idle_goal(clock),
            i.wakeups <= (clock ? 1.1 : 0.2));
  }
  tick_rows();
  auto pct = [](double v) { return fmt("%.4f%%", v); };
  for (const char* sc : screens) {
    std::string name = std::string("idle CPU: ") + sc;
    if (std::string(sc) == "main menu") {
      // A few tens of microseconds a second, which a busy machine moves
      // either way: shown beside the floor's, judged by the counts above.
      const char* goal = "information only";
      if (F.menu_cpu_pct.empty()) { failed_row(name, "not reached", goal); continue; }
      if (F.floor_cpu_pct.empty()) { failed_row(name, "no floor measured", goal); continue; }
      std::vector<double> ratios;
      for (size_t w = 0; w < F.menu_cpu_pct.size() && w < F.floor_cpu_pct.size(); ++w)
        ratios.push_back(F.menu_cpu_pct[w] / F.floor_cpu_pct[w]);
      add_row(name, spread(F.menu_cpu_pct, pct), "floor " + spread(F.floor_cpu_pct, pct), spread(ratios, ratio_text),
              goal, std::nullopt);
      continue;
    }
    if (!F.idle.count(sc)) { failed_row(name, "not reached", "< 0.02%"); continue; }
    const Idle& i = F.idle[sc];
    add_row(name, fmt("%.3f%%", i.cpu_pct), vim_cpu_text, ratio(i.cpu_pct, vim_cpu), "< 0.02%", i.cpu_pct < 0.02);
  }
}

// What reaches the terminal, how fast a key is echoed, how fast it starts.
void terminal_rows() {
  double vim_char = median(F.vim_echo.char_bytes);
  if (F.echo.char_bytes.empty()) failed_row("bytes for one character typed in a text field", "not reached", "<= vim");
  else {
    double b = median(F.echo.char_bytes);
    add_row("bytes for one character typed in a text field", fmt("%.0f", b),
            std::isfinite(vim_char) ? fmt("vim %.0f", vim_char) : "no vim", ratio(b, vim_char), "<= vim",
            std::isfinite(vim_char) ? std::optional<bool>(b <= vim_char) : std::nullopt);
  }
  if (!F.idle.count("main menu")) {
    failed_row("bytes per second on the idle main menu", "not reached", "<= 12");
    failed_row("clock on the idle main menu", "not reached", "a change each second");
  } else {
    const Idle& i = F.idle["main menu"];
    add_row("bytes per second on the idle main menu", fmt("%.1f", i.bytes_per_s),
            fmt("%.1f cells/s change", i.cells_per_s), ratio(i.bytes_per_s, i.cells_per_s), "<= 12",
            i.bytes_per_s <= 12);
    add_row("clock on the idle main menu", std::to_string(i.clock_changes) + (i.clock_changes == 1 ? " change" : " changes") + fmt(" in %.1f s", i.secs),
            fmt("longest gap %.2f s", i.clock_max_gap_s), "-", "a change each second", i.clock_max_gap_s <= 1.5);
  }
  if (F.down_bytes.empty()) failed_row("bytes for Down on the main menu", "not measured", "<= 100");
  else {
    double d = median(F.down_bytes);
    double full = F.full_repaint ? static_cast<double>(*F.full_repaint) : NAN;
    add_row("bytes for Down on the main menu", fmt("%.0f", d), fmt("full repaint %.0f", full), ratio(d, full),
            "<= 100", d <= 100);
  }
  double vm = median(F.vim_echo.latency_ms), vp = percentile(F.vim_echo.latency_ms, 99);
  if (F.echo.latency_ms.empty()) failed_row("keystroke echo, median / p99", "not reached", "<= 1.1x vim");
  else {
    double m = median(F.echo.latency_ms), p = percentile(F.echo.latency_ms, 99);
    bool vim = std::isfinite(vm);
    add_row("keystroke echo, median / p99", fmt("%.3f", m) + fmt(" / %.3f ms", p),
            vim ? fmt("vim %.3f", vm) + fmt(" / %.3f ms", vp) : "no vim",
            vim ? ratio(m, vm) + " / " + ratio(p, vp) : "-", "<= 1.1x vim",
            vim ? std::optional<bool>(m <= 1.1 * vm && p <= 1.1 * vp) : std::nullopt);
  }
  // Each start beside vim's in the same pair: judged on the median of the ratios.
  if (F.prog_start_ms.empty()) failed_row("start to first byte", "not measured", "<= 1.1x vim");
  else if (F.vim_start_ms.size() != F.prog_start_ms.size())
    add_row("start to first byte", spread(F.prog_start_ms, ms_text), "no vim", "-", "<= 1.1x vim", std::nullopt);
  else
    paired_row("start to first byte", F.prog_start_ms, F.vim_start_ms, "vim", "<= 1.1x vim", 1.1);
}

// The passes over the records, each beside its reference pass by pass.
void pass_rows() {
  const std::string n = thousands(static_cast<uint64_t>(g_opt.records));
  auto cat_row = [](const std::string& name, const std::vector<double>& v, const std::vector<double>& refs,
                    double factor) { paired_row(name, v, refs, "cat", fmt("<= %.0fx cat", factor), factor); };
  cat_row("bookkeeping report, " + n + " records", F.bookkeeping_ms, F.bookkeeping_ref, 3);
  cat_row("entries report, " + n + " records", F.entries_ms, F.entries_ref, 3);
  cat_row("search that finds the last record", F.search_ms, F.search_ref, 2);
  // Every byte behind record 1 is written twice, each time synced, so that
  // a crash leaves the books before or after: judged against the floor
  // that does that alone, with cp+sync beside it.
  const std::string del = "delete of record 1 of " + n;
  if (F.delete_floor_ms.empty()) failed_row(del, "no floor measured", "<= 1.5x the floor");
  else {
    paired_row(del, F.delete_ms, F.delete_floor_ms, "floor", "<= 1.5x the floor", 1.5);
  }
  if (!F.delete_ms.empty() && F.delete_ms.size() == F.delete_floor_ms.size()) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(F.delete_ms.size(), F.delete_ref.size()); ++i)
      ratios.push_back(F.delete_ms[i] / F.delete_ref[i]);
    g_details.push_back("delete of record 1 beside cp+sync just before it: " + spread(ratios, ratio_text) +
                        " (cp+sync " + spread(F.delete_ref, ms_text) + ")");
  }
  paired_row("undo of that delete, " + n + " records", F.undo_ms, F.undo_delete_ms, "the delete",
             "<= 1.2x the delete", 1.2);
  paired_row("add at " + thousands(static_cast<uint64_t>(g_opt.records - 1)) + " records", F.add_big_ms,
             F.add_small_ms, "add at 10 records", "<= 2x the add at 10 (constant)", 2);
  cat_row("list of units (F2), " + n + " units", F.unit_list_ms, F.unit_list_ref, 2);
  cat_row("CSV export, " + n + " records", F.export_ms, F.export_cat_ms, 5);
  paired_row("CSV import --apply, " + n + " records", F.import_ms, F.import_export_ms, "their export",
             "<= 5x their export", 5);
  for (const char* report : {"bookkeeping", "entries"})
    paired_row(std::string("--print ") + report + ", " + n + " units", F.print_ms[report], F.print_start_ms[report],
               "menus' report + start", "<= 1.5x the menus' report + start", 1.5);
  paired_row("--close-year --yes --no-paper, " + n + " units", F.close_ms, F.close_ref_ms, "cp -a + sync",
             "<= 2.2x cp -a + sync", 2.2);
  paired_row("--close-year --yes with its paper, " + n + " units", F.paper_close_ms, F.paper_ref_ms,
             "close + 4 PDFs + CSV", "<= 1.2x the commands", 1.2);
}

// Peak resident memory, beside vim's or the same program's at rest.
void memory_rows() {
  const std::string n = thousands(static_cast<uint64_t>(g_opt.records));
  memory_above_row("peak resident memory, CSV import of " + n + " records", F.import_big_kb, F.import_small_kb,
                   "import of 10 records", "<= 1 MB more than the import of 10", 1024, true);
  memory_above_row("peak resident memory, CSV export of " + n + " records", F.export_big_kb, F.export_small_kb,
                   "export of 10 records", "< 1 MB more than the export of 10", 1024, false);
  for (const char* report : {"bookkeeping", "entries"})
    memory_above_row(std::string("peak resident memory, --print ") + report + " of " + n + " units",
                     F.print_big_kb[report], F.print_small_kb[report], "--print of 10 units",
                     "<= 1 MB more than --print of 10", 1024, true);
  g_details.push_back("the harness's resident memory when it started a command, which that command's peak may "
                      "include: at most " + kb_text(static_cast<double>(g_harness_rss_kb)));
  std::string vim_rss = F.vim_rss_kb ? "vim " + kb_text(static_cast<double>(F.vim_rss_kb)) : "no vim";
  {
    std::string name = "peak resident memory, list of " + n + " units";
    if (!F.unit_list_peak_kb || !F.unit_list_before_kb || *F.unit_list_before_kb == 0)
      failed_row(name, "not measured", "<= vim, < 1 MB more than before F2");
    else {
      double peak = static_cast<double>(*F.unit_list_peak_kb), before = static_cast<double>(*F.unit_list_before_kb);
      bool ok = peak - before < 1024 && (!F.vim_rss_kb || peak <= static_cast<double>(F.vim_rss_kb));
      add_row(name, kb_text(peak) + fmt(" (+%.2f MB)", (peak - before) / 1024), vim_rss,
              ratio(peak, static_cast<double>(F.vim_rss_kb)), "<= vim, < 1 MB more than before F2", ok);
    }
  }
  if (!F.rss_small) failed_row("peak resident memory, 10 records", "not measured", "<= vim");
  else {
    double s = static_cast<double>(*F.rss_small);
    add_row("peak resident memory, 10 records", kb_text(s), vim_rss, ratio(s, static_cast<double>(F.vim_rss_kb)),
            "<= vim", F.vim_rss_kb ? std::optional<bool>(s <= static_cast<double>(F.vim_rss_kb)) : std::nullopt);
  }
  if (!F.rss_big || !F.rss_small) failed_row("peak resident memory, " + n + " records", "not measured", "<= vim, same as at 10");
  else {
    double b = static_cast<double>(*F.rss_big), s = static_cast<double>(*F.rss_small);
    bool ok = b <= 1.1 * s && (!F.vim_rss_kb || b <= static_cast<double>(F.vim_rss_kb));
    add_row("peak resident memory, " + n + " records", kb_text(b), "10 records " + kb_text(s), ratio(b, s),
            "<= vim, within 10% of 10 records", ok);
  }
}

// The rows measured elsewhere, the notes, the system calls, the errors.
void closing_rows() {
  for (const std::string& r : g_opt.extra_rows) {
    std::vector<std::string> f;
    std::stringstream in(r);
    for (std::string x; std::getline(in, x, '|');) f.push_back(x);
    f.resize(6);
    add_row(f[0], f[1], f[2], f[3], f[4], f[5] == "yes" ? std::optional<bool>(true)
                                          : f[5] == "NO" || f[5] == "no" ? std::optional<bool>(false)
                                                                         : std::nullopt);
  }
  auto count = [](double v) { return thousands(static_cast<uint64_t>(std::llround(v))); };
  if (!F.menu_tick_instructions.empty())
    g_details.push_back("user-space instructions per tick under callgrind, window by window: the idle main menu " +
                        spread(F.menu_tick_instructions, count) + ", the floor " +
                        spread(F.floor_tick_instructions, count));
  for (auto& [report, v] : F.print_ms) {
    // The start of any command is in the row's reference; beside the menus' report alone:
    std::vector<double> alone;
    for (size_t i = 0; i < v.size() && i < F.print_menu_ms[report].size(); ++i)
      alone.push_back(v[i] / F.print_menu_ms[report][i]);
    if (!alone.empty()) g_details.push_back("--print " + report + " beside the menus' report alone: " + spread(alone, ratio_text));
  }
  for (const std::string& note : g_opt.notes) g_details.push_back(note);
  for (auto& [name, calls] : F.calls) g_details.push_back("system calls, " + name + ": " + call_summary(calls));
  if (!F.cat_calls.empty()) g_details.push_back("system calls, cat RENT.XD: " + call_summary(F.cat_calls));
  for (auto& [name, why] : F.errors) g_details.push_back("step \"" + name + "\" failed: " + why);
  g_details.push_back(fmt("samples: echo %.0f keys", static_cast<double>(F.echo.latency_ms.size())) +
                      fmt(" (vim %.0f)", static_cast<double>(F.vim_echo.latency_ms.size())) +
                      fmt(", starts %.0f each", static_cast<double>(F.prog_start_ms.size())) +
                      fmt(", reports and searches %.0f each", static_cast<double>(F.bookkeeping_ms.size())) +
                      fmt(", deletes and adds %.0f each", static_cast<double>(F.delete_ms.size())) +
                      fmt(", undos %.0f", static_cast<double>(F.undo_ms.size())) +
                      fmt(", closes %.0f; medians", static_cast<double>(F.close_ms.size())));
}

void rows() {
  idle_rows();
  terminal_rows();
  pass_rows();
  memory_rows();
  closing_rows();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) { std::fprintf(stderr, "pty_bench: %s needs a value\n", a.c_str()); std::exit(2); }
      return argv[++i];
    };
    if (a == "--proplex") g_opt.proplex = next();
    else if (a == "--vim") g_opt.vim = next();
    else if (a == "--strace") g_opt.strace = next();
    else if (a == "--floor") g_opt.floor = next();
    else if (a == "--delete-floor") g_opt.delete_floor = next();
    else if (a == "--valgrind") g_opt.valgrind = next();
    else if (a == "--vgdb") g_opt.vgdb = next();
    else if (a == "--plain-proplex") g_opt.plain_proplex = next();
    else if (a == "--records") g_opt.records = std::stoi(next());
    else if (a == "--quick") g_opt.quick = true;
    else if (a == "--smoke") g_opt.quick = g_opt.smoke = true, g_opt.records = 200;
    else if (a == "--row") g_opt.extra_rows.push_back(next());
    else if (a == "--note") g_opt.notes.push_back(next());
    else { std::fprintf(stderr, "pty_bench: unknown option %s\n", a.c_str()); return 2; }
  }
  if (g_opt.proplex.empty() || access(g_opt.proplex.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "pty_bench: --proplex BIN: no program to measure\n");
    return 2;
  }
  g_opt.proplex = fs::absolute(g_opt.proplex).string();
  const fs::path here = fs::absolute(argv[0]).parent_path();
  if (g_opt.floor.empty()) g_opt.floor = (here / "idle_floor").string();
  if (g_opt.delete_floor.empty()) g_opt.delete_floor = (here / "delete_floor").string();
  if (g_opt.plain_proplex.empty()) g_opt.plain_proplex = g_opt.proplex;
  g_opt.plain_proplex = fs::absolute(g_opt.plain_proplex).string();
  if (g_opt.records < 11 || g_opt.records > 32767) {
    std::fprintf(stderr, "pty_bench: --records takes 11 to 32767\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  const char* tmp = std::getenv("TMPDIR");
  std::string base_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/proplex-bench-XXXXXX";
  std::vector<char> base(base_path.begin(), base_path.end());
  base.push_back(0);
  if (!mkdtemp(base.data())) {
    std::perror("pty_bench: mkdtemp");
    return 2;
  }
  const fs::path root = base.data();
  const Folders f{root, root / "small", root / "big", root / "vim", root / "adds", root / "quiet", root / "rest"};
  for (const auto& d : {f.small, f.big, f.vim, f.adds, f.quiet, f.rest, root / "callgrind"}) fs::create_directories(d);
  g_stderr = root / "stderr.txt";
  for (const auto& d : {f.small, f.adds, f.rest}) make_books(d, 10);
  for (const auto& d : {f.big, f.quiet}) make_books(d, g_opt.records);

  if (!have_vim()) g_details.push_back("vim is not installed (" + g_opt.vim + "): the terminal rows have no reference");
  step("start-up", [&] { start_up(f.small, f.vim); });
  if (have_vim()) step("vim", [&] { vim_reference(f.vim); });
  step("10 records", [&] { small_run(f.small, f.vim); });
  step("idle tick under callgrind", [&] { tick_instructions(f.small, root / "callgrind"); });
  // Before the big run's deletes and adds change the names.
  step("list of units", [&] { unit_list_run(f.big); });
  step("CSV export", [&] { export_run(f.big, f.small); });
  step("CSV import", [&] { import_run(f.root, f.quiet, f.rest); });
  step(std::to_string(g_opt.records) + " records", [&] { big_run(f); });
  step("--close-year", [&] { close_passes(f); });
  step("--close-year with its paper", [&] { paper_close_passes(f); });

  rows();
  print_table();
  remove_books(root);
  if (g_opt.smoke) {
    bool unmeasured = !F.errors.empty() || std::any_of(g_rows.begin(), g_rows.end(), [](const Row& r) {
      return r.figure == "not measured";
    });
    return unmeasured ? 1 : 0;
  }
  bool missed = std::any_of(g_rows.begin(), g_rows.end(), [](const Row& r) { return r.met == Met::kNo; });
  return missed ? 1 : 0;
}
