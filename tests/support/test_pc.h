// A fresh emulated PC for tests: virtual clock, in-memory disk, memory
// printer and a key script, with the machine's front end set to the script.
// Every layer's tests build on it; readers count rows and columns from 1.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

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

}  // namespace pc::testing
