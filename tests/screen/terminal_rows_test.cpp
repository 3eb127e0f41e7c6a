// The program's real screens on a terminal of 24 rows: whatever the layout
// shows, nothing on the 25-row screen is lost and the cursor stays in view.
#include <string>

#include "support/harness.h"
#include "host/terminal/terminal_layout.h"
#include "pc/bios.h"

namespace {

using testing_support::Harness;
namespace term = host::term;

term::Page page_of(Harness& h) {
  term::Page p;
  int page = h.machine.active_page();
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kColumns; ++c) p[static_cast<size_t>(r * pc::kColumns + c)] = h.machine.cell(page, r, c);
  return p;
}

TEST(TwentyFourRows, EveryScreenShowsAllItHoldsAndTheCursor) {
  struct Case {
    const char* label;
    std::function<void(Harness&)> script;
    const char* row24_text;  // expected on the terminal's last row, at column 69 (from 1)
  };
  const Case cases[] = {
      {"title", [](Harness&) {}, nullptr},
      {"main menu", [](Harness& h) { h.past_title(); }, nullptr},
      {"data entry, a text field", [](Harness& h) { h.past_title().choose(1).keys.type("A").type("OAK"); }, nullptr},
      {"data entry, an amount with Caps Lock on",
       [](Harness& h) {
         h.past_title().choose(1).keys.type("A").type("OAK 1");
         for (int i = 0; i < 6; ++i) h.keys.enter();
         h.keys.flags(pc::kCapsLockBit).pause_ms(200);
       },
       " CAP "},
      {"calculator", [](Harness& h) { h.past_title().choose(4).keys.type("12+"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database({});  // books, so that an add asks its fields
    c.script(h);
    EXPECT_EQ(h.run(), std::nullopt);
    term::Page p = page_of(h);
    int page = h.machine.active_page();
    int cursor = h.machine.cursor_visible() ? h.machine.cursor_row(page) : -1;
    term::Layout l = term::lay_out(p, 24, cursor, term::Depth::k16);
    EXPECT_EQ(l.rows, 24);
    for (int r = 0; r < pc::kRows; ++r)
      for (int col = 0; col < pc::kColumns; ++col) {
        uint16_t v = p[static_cast<size_t>(r * pc::kColumns + col)];
        if (term::looks_blank(v, term::Depth::k16)) continue;
        int t = l.terminal_row(r);
        ASSERT_GE(t, 0) << "row " << r + 1 << " is not shown";
        EXPECT_EQ(l.cell(p, t, col), v) << "row " << r + 1 << ", column " << col + 1;
      }
    if (cursor >= 0) {
      EXPECT_GE(l.terminal_row(cursor), 0) << "the cursor's row is not shown";
    }
    if (c.row24_text) {
      std::string last;
      for (int col = 68; col < 73; ++col) last += static_cast<char>(l.cell(p, 23, col) & 0xFF);
      EXPECT_EQ(last, c.row24_text);
      EXPECT_EQ(h.text(25, 69, 5), c.row24_text);  // the program drew it on row 25
    }
  }
}

}  // namespace
