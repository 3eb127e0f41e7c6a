// Timings the user hears, counted in timer ticks on the virtual clock: the
// warning sounds that repeat until a key is pressed; and how long each
// waiting screen lets the process sleep.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/books.h"
#include "support/harness.h"
#include "records/records.h"

namespace {

using testing_support::Harness;

// The ticks at which each pass of sound effect 6 began (its first 659 Hz note).
std::vector<uint32_t> pass_starts(Harness& h) {
  std::vector<uint32_t> starts;
  const auto& log = h.machine.speaker_log();
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].freq_hz == 659 && (i == 0 || log[i - 1].freq_hz == 0)) starts.push_back(log[i].tick);
  return starts;
}

TEST(RepeatingWarnings, EachPassTakesFiveTicks) {
  struct Case {
    const char* label;
    bool count_file;       // PXMAXREC.XD there: a search that finds nothing
    const char* commands;  // typed at the data entry prompt, then Enter
  };
  const Case cases[] = {
      {"DATA FILE NOT FOUND", false, "VOAK 2"},
      {"RECORD NOT FOUND", true, "DNOWHERE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    h.put_database({testing_support::named_unit("OAK 2")});
    // A folder without books, for the handler that advises the erase.
    if (!c.count_file) {
      h.fs.remove(records::kCountFile);
      h.fs.remove(records::kRentFile);
    }
    h.past_title().choose(1).keys.type(c.commands).enter().pause_ms(2000);
    EXPECT_EQ(h.run(), std::nullopt);
    ASSERT_NE(h.screen().find(c.label), std::string::npos);
    std::vector<uint32_t> starts = pass_starts(h);
    ASSERT_GE(starts.size(), 5u);
    // One tick before the first note and one for each of the four notes; the
    // look for a key between passes takes no tick of its own.
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 5u) << "pass " << i;
  }
}

// Stands between the program and its key script and notes each wait for a
// key that would sleep (one that ends later than it begins), forgetting them
// whenever a key comes: what is left are the last screen's idle waits (the
// end of the script counts as one more).
struct SleepLog final : pc::FrontEnd {
  explicit SleepLog(Harness& h) : inner(h.keys) { h.machine.set_front_end(this); }
  void poll(pc::Machine& m) override { inner.poll(m); }
  void wait(pc::Machine& m, Wait why, int64_t until_ns) override {
    int64_t now = m.clock().now_ns();
    if (why == Wait::kKey && until_ns > now) sleeps.push_back({now, until_ns});
    if (why == Wait::kTime) ++time_waits;
    inner.wait(m, why, until_ns);
    if (m.queued_keys() > 0) {
      sleeps.clear();
      time_waits = 0;
    }
  }
  struct Sleep {
    int64_t from_ns, until_ns;
  };
  pc::Headless& inner;
  std::vector<Sleep> sleeps;
  int time_waits = 0;
};

// A screen that shows nothing that changes by itself sleeps until a key;
// the main menu until each next second of its clock; a warning that sounds
// until a key sleeps only through its notes, a tick at a time.
TEST(IdleWaits, EachScreenSleepsUntilSomethingOnItIsDue) {
  constexpr int64_t kSecond = 1'000'000'000;
  enum Due { kKey, kEachSecond, kEachNote };
  struct Case {
    const char* screen;
    std::function<void(Harness&)> reach;
    Due due;
  } cases[] = {
      {"title", [](Harness&) {}, kKey},
      {"main menu", [](Harness& h) { h.past_title(); }, kEachSecond},
      {"data entry prompt", [](Harness& h) { h.past_title().choose(1); }, kKey},
      {"text field of an add", [](Harness& h) { h.past_title().choose(1).keys.type("A"); }, kKey},
      {"yes/no question", [](Harness& h) { h.past_title().choose(5); }, kKey},
      {"calculator", [](Harness& h) { h.past_title().choose(4); }, kKey},
      {"DATA FILE NOT FOUND",
       [](Harness& h) {
         h.fs.remove(records::kCountFile);
         h.past_title().choose(1).keys.type("VOAK 2").enter();
       },
       kEachNote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    Harness h;
    h.put_database({testing_support::named_unit("OAK 2")});
    c.reach(h);
    h.keys.pause_ms(5000);
    SleepLog log(h);
    EXPECT_EQ(h.run(), std::nullopt);
    switch (c.due) {
      case kKey:
        ASSERT_FALSE(log.sleeps.empty());
        for (const auto& s : log.sleeps) EXPECT_EQ(s.until_ns, pc::kNoDeadline);
        break;
      case kEachSecond:
        ASSERT_GE(log.sleeps.size(), 5u);
        for (const auto& s : log.sleeps) {
          EXPECT_EQ(s.until_ns % kSecond, 0) << "a sleep that ends between two seconds";
          EXPECT_LE(s.until_ns - s.from_ns, kSecond);
        }
        break;
      case kEachNote:
        EXPECT_TRUE(log.sleeps.empty()) << "a look for a key slept between the notes";
        EXPECT_GE(log.time_waits, 5 * 18);
        break;
    }
  }
}

}  // namespace
