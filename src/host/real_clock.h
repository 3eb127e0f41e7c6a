// The machine's clocks on the real machine: the monotonic clock for ticks
// and waits, the system's local time for the date and time texts.
#pragma once
#include "pc/clock.h"

namespace host {

// The monotonic clock, in nanoseconds from an arbitrary start.
int64_t monotonic_ns();

class RealClock final : public pc::Clock {
 public:
  RealClock();
  int64_t now_ns() override;
  std::tm local_time() override;
  int64_t next_second_ns() override;
  void sleep_until(int64_t t_ns) override;

 private:
  int64_t start_ns_;
};

}  // namespace host
