// Timings the user hears, counted in timer ticks on the virtual clock: the
// warning sounds that repeat until a key is pressed.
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
    if (!c.count_file) h.fs.remove(records::kCountFile);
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

}  // namespace
