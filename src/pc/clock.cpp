// The virtual clock: time that moves only when the program waits, and the
// date and time it stands for, without any time zone.
#include "pc/clock.h"

namespace pc {
namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and
// back: the standard civil-calendar arithmetic, so the virtual clock needs
// no time zone and no C library beyond the standard.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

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
  const int64_t start_s = days_from_civil(start_.tm_year + 1900, start_.tm_mon + 1, start_.tm_mday) * 86400 +
                          start_.tm_hour * 3600 + start_.tm_min * 60 + start_.tm_sec;
  const int64_t now_s = start_s + now_ns_ / 1000000000;
  int64_t days = now_s / 86400, secs = now_s % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int64_t year;
  int month, day;
  civil_from_days(days, year, month, day);
  std::tm out{};
  out.tm_year = static_cast<int>(year - 1900);
  out.tm_mon = month - 1;
  out.tm_mday = day;
  out.tm_hour = static_cast<int>(secs / 3600);
  out.tm_min = static_cast<int>(secs / 60 % 60);
  out.tm_sec = static_cast<int>(secs % 60);
  out.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out.tm_yday = static_cast<int>(days - days_from_civil(year, 1, 1));
  return out;
}

}  // namespace pc
