// The real clock: monotonic nanoseconds since the start, and the local time.
#include "host/real_clock.h"

#include <time.h>

namespace host {

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

RealClock::RealClock() : start_ns_(monotonic_ns()) {}

int64_t RealClock::now_ns() { return monotonic_ns() - start_ns_; }

std::tm RealClock::local_time() {
  time_t t = time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

void RealClock::sleep_until(int64_t t_ns) {
  int64_t left = t_ns - now_ns();
  if (left <= 0) return;
  timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  nanosleep(&ts, nullptr);
}

}  // namespace host
