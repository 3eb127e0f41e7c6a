// The small device routines: tick waits, sound effects, key waits, Num Lock,
// attributes, memory peeks and the printer readiness test.
#include "devices/devices.h"

#include "pc/bios.h"

namespace devices {

const int16_t kSoundTable[100] = {
    -1, 1, 100, 5,
    -2, 1, 200, 5,
    -3, 1, 400, 5,
    -4, 1, 800, 5,
    -5, 1, 1600, 5,
    -6, 4, 659, 1, 523, 1, 659, 1, 523, 1,
    -7, 10, 300, 1, 350, 1, 400, 1, 450, 1, 500, 1, 550, 1, 600, 1, 650, 1, 700, 1, 750, 1,
    -8, 8, 1000, 1, 1100, 1, 1200, 1, 1300, 1, 1400, 1, 1500, 1, 1600, 1, 1700, 1,
    -9, 6, 200, 1, 400, 1, 800, 1, 1600, 1, 3200, 1, 6400, 1,
    -10, 7, 220, 1, 330, 1, 440, 1, 660, 1, 880, 1, 1319, 1, 1760, 1,
};

void TICKWAIT(Console& con, int ticks) {
  for (int i = 0; i < ticks; ++i) {
    uint8_t start = con.pc.peek(pc::kBiosTickCount);
    while (con.pc.peek(pc::kBiosTickCount) == start) con.pc.wait_until(con.pc.next_tick_ns());
  }
}

void SOUNDFX(Console& con, int n) {
  TICKWAIT(con, 1);
  auto effect = static_cast<uint16_t>(n);
  if (effect == 0 || effect > 10) return;
  int i = 0;
  while (i < 100 && kSoundTable[i] != -static_cast<int>(effect)) ++i;
  if (i >= 100) return;
  int notes = kSoundTable[i + 1];
  const int16_t* note = &kSoundTable[i + 2];
  for (int k = 0; k < notes; ++k, note += 2) {
    // The speaker stays on between notes; only the tone changes.
    con.pc.speaker_tone(note[0]);
    TICKWAIT(con, note[1]);
  }
  con.pc.speaker_off();
}

int WAITKEY(Console& con) {
  con.pc.flush_keys();
  pc::PcKey k = con.pc.wait_key();
  return k.ch != 0 ? k.ch : -static_cast<int>(k.scan);
}

void NUMLKON(Console& con) { con.pc.set_keyboard_flags(con.pc.keyboard_flags() | pc::kNumLockBit); }

void NUMLKOFF(Console& con) {
  con.pc.set_keyboard_flags(static_cast<uint8_t>(con.pc.keyboard_flags() & ~pc::kNumLockBit));
}

int MAKEATTR(int foreground, int background) {
  return (foreground & 15) + (foreground & 16) * 8 + (background & 7) * 16;
}

void SPLITATR(int attr, int& foreground, int& background) {
  foreground = (attr & 15) + (attr & 128) / 8;
  background = (attr & 112) / 16;
}

int PEEKB(Console& con, int segment, int offset) {
  uint32_t addr = static_cast<uint32_t>(segment & 0xFFFF) * 16u + static_cast<uint32_t>(offset & 0xFFFF);
  return con.pc.peek(addr);
}

namespace {
// Ready: selected, with no error, time-out or paper out; the busy and
// acknowledge bits do not count.
bool passes(uint8_t status) {
  return ((status | pc::kPrnNotBusy) & ~pc::kPrnAck) == (pc::kPrnNotBusy | pc::kPrnSelected);
}
}  // namespace

int PRNREADY(Console& con, int p) {
  if (p != 1) return 0;  // the machine has one printer
  if (!passes(con.pc.printer().send(' '))) return 0;
  return passes(con.pc.printer().send(8)) ? -1 : 0;
}

}  // namespace devices
