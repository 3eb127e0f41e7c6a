#include "pc/clock.h"

#include <time.h>

namespace pc {
namespace {
int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

RealClock::RealClock() : start_ns_(monotonic_ns()) {}

int64_t RealClock::now_ns() { return monotonic_ns() - start_ns_; }

std::tm RealClock::local_time() {
  time_t t = time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

VirtualClock::VirtualClock(std::tm start) : start_(start) {}

std::tm VirtualClock::default_start() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 9;
  t.tm_min = 30;
  t.tm_sec = 0;
  t.tm_isdst = 0;
  return t;
}

std::tm VirtualClock::local_time() {
  std::tm t = start_;
  time_t base = timegm(&t);
  time_t now = base + static_cast<time_t>(now_ns_ / 1000000000);
  std::tm out{};
  gmtime_r(&now, &out);
  return out;
}

}  // namespace pc
