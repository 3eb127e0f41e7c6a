// Small routines that reach the PC's hardware and BIOS: numbered sound
// effects, the tick wait, the key wait with an emptied buffer, NumLock,
// attribute arithmetic, reading a byte of memory, and the printer test.
#pragma once
#include <cstdint>

#include "console/console.h"

namespace devices {

using console::Console;

// The effects the program plays: the title and exit screens' tune, and the
// warning of a missing record, a printer failure or a missing data file.
inline constexpr int kTitleSound = 10;
inline constexpr int kWarningSound = 6;

// Plays sound effect n (1 to 10) and returns when it has ended; any other n
// plays nothing. Either way it first waits for the next timer tick.
void SOUNDFX(Console& con, int n);
// Waits for the given number of timer ticks; 0 or less returns at once.
void TICKWAIT(Console& con, int ticks);
// Empties the keyboard buffer, waits for a key and returns its character
// code, or minus its scan code for a key without a character.
int WAITKEY(Console& con);
void NUMLKON(Console& con);
void NUMLKOFF(Console& con);
// Foreground 0 to 31 (16 added makes it blink), background 0 to 7.
int MAKEATTR(int foreground, int background);
void SPLITATR(int attr, int& foreground, int& background);
// The byte at segment:offset.
int PEEKB(Console& con, int segment, int offset);
// -1 when printer p (1 = first) takes a blank and a backspace, else 0.
int PRNREADY(Console& con, int p);

// The effect table: for each effect n, the word -n, the count of notes and
// the notes as (frequency in Hz, duration in ticks).
extern const int16_t kSoundTable[100];

}  // namespace devices
