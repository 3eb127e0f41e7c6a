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
  return local_time_at(ts.tv_sec);
}

// The offset from UTC changes only at a whole minute, so within one the
// seconds alone move.
std::tm RealClock::local_time_at(time_t t) {
  std::tm out{};
  if (minute_start_ >= 0 && t >= minute_start_ && t - minute_start_ < 60) {
    out = minute_;
    out.tm_sec = static_cast<int>(t - minute_start_);
    return out;
  }
  localtime_r(&t, &out);
  minute_start_ = out.tm_sec < 60 ? t - out.tm_sec : -1;
  minute_ = out;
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
