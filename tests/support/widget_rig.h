// The test console for the widget tests: a key script, the field's cells,
// and a way to mark cells so that a test sees which ones a key wrote again.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_console.h"
#include "widgets/widgets.h"

namespace widgets::testing {

using Keys = std::vector<pc::PcKey>;

inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Keys typed(const std::string& s) {
  Keys k;
  for (unsigned char c : s) k.push_back(pc::char_key(c));
  return k;
}
inline constexpr pc::PcKey ch(char c) { return pc::char_key(static_cast<uint8_t>(c)); }

inline constexpr pc::PcKey kShiftTab = pc::ext_key(pc::kScanShiftTab);
inline constexpr pc::PcKey kAltC = pc::ext_key(pc::kScanAltC);
inline constexpr pc::PcKey kAltR = pc::ext_key(pc::kScanAltR);
inline constexpr pc::PcKey kF7 = pc::ext_key(pc::kScanF7);
inline constexpr pc::PcKey kHome = pc::ext_key(pc::kScanHome);
inline constexpr pc::PcKey kUp = pc::ext_key(pc::kScanUp);
inline constexpr pc::PcKey kLeft = pc::ext_key(pc::kScanLeft);
inline constexpr pc::PcKey kRight = pc::ext_key(pc::kScanRight);
inline constexpr pc::PcKey kEnd = pc::ext_key(pc::kScanEnd);
inline constexpr pc::PcKey kDown = pc::ext_key(pc::kScanDown);
inline constexpr pc::PcKey kIns = pc::ext_key(pc::kScanIns);
inline constexpr pc::PcKey kDel = pc::ext_key(pc::kScanDel);
inline constexpr pc::PcKey kCtrlLeft = pc::ext_key(pc::kScanCtrlLeft);
inline constexpr pc::PcKey kCtrlRight = pc::ext_key(pc::kScanCtrlRight);
inline constexpr pc::PcKey kCtrlEnd = pc::ext_key(pc::kScanCtrlEnd);
inline constexpr pc::PcKey kBack = pc::char_key(pc::kBackspace);
inline constexpr pc::PcKey kTabKey = pc::char_key(pc::kTab);
inline constexpr pc::PcKey kEnterKey = pc::char_key(pc::kEnter);
inline constexpr pc::PcKey kEscKey = pc::char_key(pc::kEsc);

// The attribute that marks cells no key should have written.
inline constexpr uint8_t kPoison = 0x4E;

// The rig stands between the machine and the key script, to mark cells on the way.
struct Rig final : console::testing::TestConsole, pc::FrontEnd {
  explicit Rig(bool mono = false) : TestConsole(mono) { machine.set_front_end(this); }

  // Runs a widget; false when it was still waiting for a key as the script ran out.
  bool run(const std::function<void()>& widget) {
    try {
      widget();
      return true;
    } catch (const pc::ScriptEnd&) {
      return false;
    }
  }

  // Before key number `key` (from 1) is typed, the attributes of n cells from
  // (row, col) are set to kPoison; their characters stay.
  void poison_before(int key, int row, int col, int n) { marks.push_back({key, row, col, n}); }
  void poison_now(int row, int col, int n) {
    for (int i = 0; i < n; ++i) {
      uint16_t cell = machine.cell(0, row - 1, col - 1 + i);
      machine.set_cell(0, row - 1, col - 1 + i, static_cast<uint16_t>((cell & 0xFF) | (kPoison << 8)));
    }
  }

  // A run of the field's cells as code page 437 bytes.
  std::string cells(int row, int col, int n) { return chars(row, col, n); }
  // The attributes of n cells as a text of 'A' (attr), 'p' (poison) and '?' (other).
  std::string attrs(int row, int col, int n, uint8_t a) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      uint8_t v = attr(row, col + i);
      out += v == a ? 'A' : v == kPoison ? 'p' : '?';
    }
    return out;
  }
  int cursor_row() { return con.csrlin(); }
  int cursor_col() { return con.pos(); }

  void poll(pc::Machine& m) override { keys.poll(m); }
  void wait(pc::Machine& m, Wait why, int64_t until_ns) override {
    if (why == Wait::kKey && m.queued_keys() == 0) {
      ++key_waits;
      for (const Mark& k : marks)
        if (k.key == key_waits) poison_now(k.row, k.col, k.n);
    }
    keys.wait(m, why, until_ns);
  }

  struct Mark {
    int key, row, col, n;
  };
  std::vector<Mark> marks;
  int key_waits = 0;

  LockIndicator locks;
};

}  // namespace widgets::testing
