// The machine's clocks on the real machine: the monotonic clock for ticks
// and waits, the system's local time for the date and time texts.
#pragma once
#include <ctime>

#include "pc/clock.h"

namespace host {

// The monotonic clock, in nanoseconds from an arbitrary start.
int64_t monotonic_ns();

class RealClock final : public pc::Clock {
 public:
  RealClock();
  int64_t now_ns() override;
  std::tm local_time() override;
  // The local time at t, as localtime_r has it: worked out once a minute,
  // then counted on in seconds (the clock on the screen asks each second).
  std::tm local_time_at(time_t t);
  int64_t next_second_ns() override;
  void sleep_until(int64_t t_ns) override;

 private:
  int64_t start_ns_;
  time_t minute_start_ = -1;  // the minute that minute_ is of, or none
  std::tm minute_{};
};

}  // namespace host
