// tone_probe FILE: the tones in a recording of raw signed 16-bit mono samples
// at 48000 Hz, one a line: start and length in milliseconds, frequency in hertz.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tone_probe.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tone_probe FILE THRESHOLD\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(raw.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  for (const auto& t : testing_support::tones_in(samples, 48000, std::stoi(argv[2])))
    std::printf("%.1f %.1f %.1f\n", t.start_ms, t.length_ms, t.freq_hz);
  return 0;
}
