// The headless front end: plays a key script into the keyboard queue and
// moves the virtual clock while the program waits.
#include "pc/headless.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/machine.h"

namespace pc {

Headless& Headless::key(PcKey k) {
  steps_.push_back(Step{Step::kKey, {k}});
  return *this;
}

Headless& Headless::keys(const std::vector<PcKey>& ks) {
  for (auto k : ks) key(k);
  return *this;
}

Headless& Headless::type(const std::string& text) {
  for (unsigned char c : text) key(char_key(c));
  return *this;
}

Headless& Headless::pause_ms(int64_t ms) {
  Step s{Step::kPause, {}};
  s.pause_ns = ms * 1000000;
  steps_.push_back(s);
  return *this;
}

Headless& Headless::ahead(const std::vector<PcKey>& ks) {
  steps_.push_back(Step{Step::kAhead, ks});
  return *this;
}

Headless& Headless::ahead_text(const std::string& text) {
  std::vector<PcKey> ks;
  for (unsigned char c : text) ks.push_back(char_key(c));
  return ahead(ks);
}

Headless& Headless::flags(uint8_t value) {
  Step s{Step::kFlags, {}};
  s.flags = value;
  steps_.push_back(s);
  return *this;
}

bool Headless::take_immediate(Machine& pc) {
  bool any = false;
  while (!steps_.empty()) {
    Step& s = steps_.front();
    if (s.kind == Step::kAhead) {
      for (auto k : s.keys) pc.push_key(k);
    } else if (s.kind == Step::kFlags) {
      pc.set_keyboard_flags(s.flags);
    } else {
      break;
    }
    steps_.pop_front();
    any = true;
  }
  return any;
}

void Headless::poll(Machine& pc) { take_immediate(pc); }

void Headless::wait(Machine& pc, Wait why, int64_t until_ns) {
  take_immediate(pc);
  if (why == Wait::kTime) {
    pc.clock().advance_to(until_ns);
    return;
  }
  ++key_waits_;
  if (pc.queued_keys() > 0) return;
  if (steps_.empty()) throw ScriptEnd{};
  Step& s = steps_.front();
  int64_t now = pc.clock().now_ns();
  if (s.kind == Step::kPause) {
    // The pause runs from the first wait that meets it, and the time the
    // program spends between its looks (a sound, say) counts too.
    if (s.pause_end_ns < 0) s.pause_end_ns = now + s.pause_ns;
    if (now >= s.pause_end_ns) steps_.pop_front();
    else pc.clock().advance_to(std::min(until_ns, s.pause_end_ns));
    return;
  }
  // A key: typed at once, as the program looks for it.
  pc.push_key(s.keys.front());
  steps_.pop_front();
}

namespace {
int page_of(Machine& pc, int page) { return page < 0 ? pc.active_page() : page; }
}  // namespace

std::string screen_row(Machine& pc, int row, int page) {
  page = page_of(pc, page);
  std::string out;
  for (int c = 0; c < pc.columns(); ++c) out += utf8(cp437_to_unicode(pc.cell(page, row - 1, c) & 0xFF));
  return out;
}

std::string screen_text(Machine& pc, int page) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) out += screen_row(pc, r, page) + "\n";
  return out;
}

std::string screen_chars(Machine& pc, int row, int col, int count, int page) {
  page = page_of(pc, page);
  std::string out;
  int idx = (row - 1) * pc.columns() + (col - 1);
  for (int i = 0; i < count; ++i, ++idx)
    out += static_cast<char>(pc.cell(page, idx / pc.columns(), idx % pc.columns()) & 0xFF);
  return out;
}

uint8_t screen_attr(Machine& pc, int row, int col, int page) {
  return static_cast<uint8_t>(pc.cell(page_of(pc, page), row - 1, col - 1) >> 8);
}

}  // namespace pc
