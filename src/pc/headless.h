// The headless front end: plays a key script into the machine and lets the
// virtual clock jump ahead whenever the program waits, so tests of sounds,
// clocks and waits take no real time. The run ends with ScriptEnd when the
// program waits for a key and the script has none left.
#pragma once
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/frontend.h"
#include "pc/keys.h"

namespace pc {

class Machine;

// Thrown out of the program when the script is used up; no program code catches it.
struct ScriptEnd {};

class Headless final : public FrontEnd {
 public:
  // Each key is typed when the program next waits for a key with an empty queue.
  Headless& key(PcKey k);
  Headless& keys(const std::vector<PcKey>& ks);
  // Types a text, character by character (bytes are code page 437).
  Headless& type(const std::string& text);
  Headless& enter() { return key(char_key(kEnter)); }
  Headless& esc() { return key(char_key(kEsc)); }
  Headless& ext(uint8_t scan) { return key(ext_key(scan)); }
  // Lets time pass while the program waits for a key: the next step comes
  // once the clock has run that long since the program first waited here.
  Headless& pause_ms(int64_t ms);
  // Keys typed ahead: they go into the queue at the very next chance,
  // while the program is busy (playing a sound, printing) or polling.
  Headless& ahead(const std::vector<PcKey>& ks);
  Headless& ahead_text(const std::string& text);
  // Sets the keyboard flag byte when this step is reached (Caps Lock, Num Lock).
  Headless& flags(uint8_t value);

  bool done() const { return steps_.empty(); }
  // How many times the program waited for a key with an empty queue.
  long key_waits() const { return key_waits_; }

  void poll(Machine& pc) override;
  void wait(Machine& pc, Wait why, int64_t until_ns) override;

 private:
  struct Step {
    enum Kind { kKey, kPause, kAhead, kFlags } kind;
    std::vector<PcKey> keys;
    int64_t pause_ns = 0;
    int64_t pause_end_ns = -1;  // set when the pause begins
    uint8_t flags = 0;
  };
  bool take_immediate(Machine& pc);  // ahead keys and flag changes at the head of the script

  std::deque<Step> steps_;
  long key_waits_ = 0;
};

// The screen as text: 25 lines of 80 characters, as Unicode (UTF-8).
std::string screen_text(Machine& pc, int page = -1);
// One row (1-based) as UTF-8, trailing blanks kept.
std::string screen_row(Machine& pc, int row, int page = -1);
// Characters of a run of cells from (row, col), 1-based, as CP437 bytes.
std::string screen_chars(Machine& pc, int row, int col, int count, int page = -1);
// Attribute of the cell at (row, col), 1-based.
uint8_t screen_attr(Machine& pc, int row, int col, int page = -1);

}  // namespace pc
