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

// The seconds come from the same clock as next_second_ns(), never from the
// coarser time(), so the clock on the screen changes as soon as it is woken.
std::tm RealClock::local_time() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm out{};
  localtime_r(&ts.tv_sec, &out);
  return out;
}

int64_t RealClock::next_second_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return now_ns() + (1000000000 - ts.tv_nsec);
}

void RealClock::sleep_until(int64_t t_ns) {
  int64_t left = t_ns - now_ns();
  if (left <= 0) return;
  timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  nanosleep(&ts, nullptr);
}

}  // namespace host
