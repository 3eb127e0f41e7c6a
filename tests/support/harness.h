// A whole program on a fresh emulated PC for screen tests: in-memory disk,
// memory printer, virtual clock and a key script. Run it, then read cells,
// attributes, files, speaker notes and printer bytes.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/books.h"
#include "support/test_pc.h"

namespace testing_support {

// Readers from the test PC: row, chars, text, attr, screen.
struct Harness : pc::testing::TestPc {
  explicit Harness(bool mono = false) : TestPc(mono) {}
  explicit Harness(const pc::testing::TestPcOptions& o) : TestPc(o) {}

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

  std::string file(const std::string& name) { return fs.contents(name); }
  // The books on the disk: these records and their count; record n (from 1) read back.
  void put_database(const std::vector<records::RENTREC>& recs) { testing_support::put_database(fs, recs); }
  records::RENTREC record_in(int n) { return testing_support::record_in(fs, n); }

  app::Program program{machine};
};

}  // namespace testing_support
