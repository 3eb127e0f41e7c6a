// Ctrl+C reaches the program as the PC's key (code 3), which no prompt,
// field or question has a use for: typed there, it changes nothing and loses
// nothing. (Where any key will do, as on the title screen, it is a key.)
#include <functional>
#include <string>

#include "support/harness.h"
#include "records/records.h"

namespace {

using testing_support::Harness;

constexpr pc::PcKey kCtrlC{3, 0x2E};

TEST(CtrlC, EveryScreenIgnoresIt) {
  struct Case {
    const char* label;
    std::function<void(Harness&)> before;  // keys up to the place
    std::function<void(Harness&)> after;   // keys after it
  };
  const Case cases[] = {
      {"main menu", [](Harness& h) { h.past_title(); }, [](Harness& h) { h.keys.ext(pc::kScanDown); }},
      {"data entry prompt", [](Harness& h) { h.past_title().choose(1); }, [](Harness& h) { h.keys.type("A"); }},
      {"mid unit name", [](Harness& h) { h.past_title().choose(1).keys.type("AOA"); },
       [](Harness& h) { h.keys.type("K 1").enter().type("SMITH"); }},
      {"mid amount",
       [](Harness& h) {
         h.past_title().choose(1).keys.type("A");
         for (int i = 0; i < 6; ++i) h.keys.enter();  // past the text fields
         h.keys.type("12");
       },
       [](Harness& h) { h.keys.type(".5").enter(); }},
      {"calculator entry", [](Harness& h) { h.past_title().choose(4).keys.type("12"); },
       [](Harness& h) { h.keys.type("+3").enter(); }},
      {"erase question", [](Harness& h) { h.past_title().choose(5).keys.type("y"); },
       [](Harness& h) { h.keys.enter(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Harness plain, with;
    for (Harness* h : {&plain, &with}) {
      h->put_database({});
      c.before(*h);
      if (h == &with) h->keys.key(kCtrlC);
      c.after(*h);
      EXPECT_EQ(h->run(), std::nullopt);
    }
    EXPECT_EQ(with.screen(), plain.screen());
    EXPECT_EQ(with.file(records::kRentFile), plain.file(records::kRentFile));
    EXPECT_EQ(with.file(records::kCountFile), plain.file(records::kCountFile));
    EXPECT_EQ(with.machine.speaker_log().size(), plain.machine.speaker_log().size());
  }
}

}  // namespace
