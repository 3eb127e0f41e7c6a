// What a recording of the speaker holds: its tones, with when they start,
// how long they last and their frequency counted by zero crossings. A tone
// ends at a gap of quiet (kGapMs) or where the wave's half period changes
// by more than a tenth (one note giving way to the next without a pause).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace testing_support {

struct Tone {
  double start_ms, length_ms, freq_hz;
};

inline std::vector<Tone> tones_in(const std::vector<int16_t>& s, int rate_hz, int threshold) {
  constexpr double kGapMs = 2;
  auto ms = [&](double samples) { return samples * 1000.0 / rate_hz; };
  std::vector<Tone> tones;
  // One run of sound: its crossings, cut where the half period changes
  // for good. A note changes within the half period before the first one
  // of the new length, which is taken as ending half way into it.
  auto close_run = [&](int64_t first, int64_t last, const std::vector<int64_t>& cross) {
    auto half = [&](size_t k) { return static_cast<double>(cross[k + 1] - cross[k]); };
    std::vector<size_t> cuts;  // crossings that begin a new note
    size_t seg = 0;
    for (size_t k = 2; k + 2 < cross.size(); ++k) {
      if (k - seg < 2) continue;
      double mean = static_cast<double>(cross[k] - cross[seg]) / static_cast<double>(k - seg);
      if (std::abs(half(k) - mean) > 0.1 * mean && std::abs(half(k + 1) - half(k)) <= 0.1 * half(k)) {
        cuts.push_back(k);
        seg = k;
      }
    }
    double begin = static_cast<double>(first);
    size_t from = 0;
    const size_t run_start = tones.size();
    for (size_t c = 0; c <= cuts.size(); ++c) {
      bool last_note = c == cuts.size();
      size_t to = last_note ? (cross.empty() ? 0 : cross.size() - 1) : cuts[c] - 1;  // the mixed half period left out
      double end = last_note ? static_cast<double>(last + 1) : static_cast<double>(cross[cuts[c]]) - half(cuts[c]) / 2;
      double f = to > from ? (to - from) * rate_hz / (2.0 * static_cast<double>(cross[to] - cross[from])) : 0;
      tones.push_back({ms(begin), ms(end - begin), f});
      begin = end;
      if (!last_note) from = cuts[c];
    }
    // A "note" of less than two of its own periods is the wave's half period
    // cut where one note gave way to the next, which the next one takes in.
    for (size_t t = run_start; t + 1 < tones.size();) {
      Tone& a = tones[t];
      if (a.freq_hz > 0 && a.length_ms * a.freq_hz < 2000.0) {
        tones[t + 1].length_ms += tones[t + 1].start_ms - a.start_ms;
        tones[t + 1].start_ms = a.start_ms;
        tones.erase(tones.begin() + static_cast<std::ptrdiff_t>(t));
      } else {
        ++t;
      }
    }
  };
  bool in_run = false;
  int64_t first = 0, last = 0;
  int sign = 0;
  std::vector<int64_t> cross;
  for (int64_t i = 0; i < static_cast<int64_t>(s.size()); ++i) {
    int v = s[static_cast<size_t>(i)];
    if (std::abs(v) >= threshold) {
      int sg = v > 0 ? 1 : -1;
      if (!in_run) {
        in_run = true;
        first = i;
        cross.clear();
      } else if (sg != sign) {
        cross.push_back(i);
      }
      sign = sg;
      last = i;
    } else if (in_run && ms(static_cast<double>(i - last)) > kGapMs) {
      close_run(first, last, cross);
      in_run = false;
    }
  }
  if (in_run) close_run(first, last, cross);
  return tones;
}

}  // namespace testing_support
