// The local time, worked out once a minute and counted on in seconds, is
// what localtime_r says for every second, across a change of the offset,
// a new minute, day and year, and a clock set back.
#include "host/real_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace host {
namespace {

// A zone of its own, with summer time, that needs no time zone files.
class CentralEuropeanTime {
 public:
  CentralEuropeanTime() {
    if (const char* tz = std::getenv("TZ")) old_ = tz, had_ = true;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~CentralEuropeanTime() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

bool same(const std::tm& a, const std::tm& b) {
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
         a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
         a.tm_isdst == b.tm_isdst;
}

TEST(RealClock, TheLocalTimeIsLocaltimeForEverySecond) {
  CentralEuropeanTime zone;
  struct Stretch {
    const char* what;
    time_t from;
    int seconds;
  } stretches[] = {
      {"summer time begins: 01:59:59 CET, then 03:00:00 CEST", 1774746000 - 90, 180},
      {"summer time ends: 02:59:59 CEST, then 02:00:00 CET", 1792890000 - 90, 180},
      {"the new year", 1798758000 - 90, 180},
  };
  RealClock clock;
  for (const Stretch& s : stretches) {
    SCOPED_TRACE(s.what);
    for (time_t t = s.from; t < s.from + s.seconds; ++t) {
      std::tm want{};
      localtime_r(&t, &want);
      ASSERT_TRUE(same(clock.local_time_at(t), want)) << "at " << t;
    }
  }
  // Set back by a second, then by a minute and a half.
  for (time_t t : {time_t{1774746059}, time_t{1774746058}, time_t{1774745968}}) {
    std::tm want{};
    localtime_r(&t, &want);
    EXPECT_TRUE(same(clock.local_time_at(t), want)) << "at " << t;
  }
}

}  // namespace
}  // namespace host
