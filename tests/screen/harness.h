// A whole program on a fresh emulated PC for screen tests: in-memory disk,
// memory printer, virtual clock and a key script. Run it, then read cells,
// attributes, files, speaker notes and printer bytes.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/program.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/filesystem.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace testing_support {

struct Harness {
  explicit Harness(bool mono = false)
      : machine(clock, fs, printer, pc::Machine::Options{mono}), program(machine) {
    machine.set_front_end(&keys);
  }

  // Runs the program until it ends (its exit status) or the script is used up (nullopt).
  std::optional<int> run() {
    try {
      return app::run(program);
    } catch (const pc::ScriptEnd&) {
      return std::nullopt;
    }
  }

  // Script helpers: past the title screen to the main menu, and a menu choice.
  Harness& past_title() {
    keys.enter();
    return *this;
  }
  Harness& choose(int item) {
    keys.type(std::to_string(item)).enter();
    return *this;
  }

  std::string row(int r) { return pc::screen_row(machine, r); }
  std::string text(int r, int c, int n) { return pc::cp437_to_utf8(pc::screen_chars(machine, r, c, n)); }
  uint8_t attr(int r, int c) { return pc::screen_attr(machine, r, c); }
  std::string screen() { return pc::screen_text(machine); }
  std::string file(const std::string& name) { return fs.contents(name); }

  pc::VirtualClock clock;
  pc::MemoryFileSystem fs;
  pc::MemoryPrinter printer;
  pc::Headless keys;
  pc::Machine machine;
  app::Program program;
};

}  // namespace testing_support
