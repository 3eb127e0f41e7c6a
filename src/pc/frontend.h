// What stands between the emulated PC and the world: it shows the active
// video page and brings keys into the keyboard queue. The terminal front end
// talks to a real terminal; the headless one plays a key script for tests.
#pragma once
#include <cstdint>

namespace pc {

class Machine;

// A wait's end when nothing the program looked at can change before a key:
// the wait lasts until a key arrives.
inline constexpr int64_t kNoDeadline = INT64_MAX;

class FrontEnd {
 public:
  enum class Wait {
    kKey,   // the program polls for a key and found none
    kTime,  // the program waits for time to pass (a tick, a note)
  };
  virtual ~FrontEnd() = default;
  // Moves keys that have already arrived into the keyboard queue; never waits.
  virtual void poll(Machine& pc) = 0;
  // Brings the real screen up to date, then waits until a key arrives or the
  // machine clock reaches until_ns (kNoDeadline: never), whichever is first.
  // Keys that arrive go into the keyboard queue.
  virtual void wait(Machine& pc, Wait why, int64_t until_ns) = 0;
};

// A sound device for the speaker: a square wave switched on and off.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void tone(int freq_hz) = 0;
  virtual void silence() = 0;
};

}  // namespace pc
