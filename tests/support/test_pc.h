// A fresh emulated PC for tests: virtual clock, in-memory disk, memory
// printer and a key script, with the machine's front end set to the script.
// Every layer's tests build on it; readers count rows and columns from 1.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/filesystem.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace pc::testing {

struct TestPcOptions {
  bool mono = false;                              // a monochrome adapter
  std::tm start = VirtualClock::default_start();  // the clock's local date and time at 0
  FileSystem* disk = nullptr;                     // the test's own disk, in place of fs
  Printer* printer = nullptr;                     // the test's own printer, in place of printer
  bool headless = true;                           // false: no front end, so waits only move the clock
};

struct TestPc {
  explicit TestPc(bool mono = false) : TestPc(TestPcOptions{.mono = mono}) {}
  explicit TestPc(const TestPcOptions& o)
      : clock(o.start),
        machine(clock, o.disk ? *o.disk : fs, o.printer ? *o.printer : printer, Machine::Options{o.mono}) {
    if (o.headless) machine.set_front_end(&keys);
  }
  TestPc(const TestPc&) = delete;
  TestPc& operator=(const TestPc&) = delete;

  // One row as UTF-8, trailing blanks kept.
  std::string row(int r) { return screen_row(machine, r); }
  // A run of cells as code page 437 bytes; runs on into the next row.
  std::string chars(int r, int c, int n) { return screen_chars(machine, r, c, n); }
  // The same run as UTF-8.
  std::string text(int r, int c, int n) { return cp437_to_utf8(chars(r, c, n)); }
  uint8_t attr(int r, int c) { return screen_attr(machine, r, c); }
  // The whole screen, 25 lines of UTF-8.
  std::string screen() { return screen_text(machine); }

  VirtualClock clock;
  MemoryFileSystem fs;
  MemoryPrinter printer;
  Headless keys;
  Machine machine;
};

// Stands between the machine and the key script and lets a test look at the
// machine each time the program waits.
struct Watch final : FrontEnd {
  explicit Watch(TestPc& pc) : inner(pc.keys) { pc.machine.set_front_end(this); }
  void poll(Machine& m) override { inner.poll(m); }
  void wait(Machine& m, Wait why, int64_t until_ns) override {
    if (on_wait) on_wait(m, why);
    inner.wait(m, why, until_ns);
  }
  Headless& inner;
  std::function<void(Machine&, Wait)> on_wait;
};

// A text filled out with blanks to a width (a screen row by default).
inline std::string padded(const std::string& s, size_t width = 80) {
  return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

// The tones the speaker played, in order; 0 where it went off.
inline std::vector<int> tones(const Machine& m) {
  std::vector<int> out;
  for (const auto& e : m.speaker_log()) out.push_back(e.freq_hz);
  return out;
}

}  // namespace pc::testing
