// Note sequences on the speaker, in the music macro notation of PC speakers.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "console/console.h"

namespace console {
namespace {

// Octave 6, C to B, in hertz; lower octaves halve it.
constexpr double kOctave6[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// The frequency of note number n (1 = C of octave 0).
int note_hz(int n) {
  // Needs n of 1 or more, as 0 would give a negative table index. Note 58 gives octave 4, semitone
  // 9: 7040 / 4 = 1760 Hz.
  int octave = (n - 1) / 12, semitone = (n - 1) % 12;
  return static_cast<int>(std::lround(kOctave6[semitone] / std::pow(2.0, 6 - octave)));
}

}  // namespace

int note_frequency(int note_number) { return note_hz(note_number); }

// Reads the string once, left to right. Length, octave, tempo and articulation hold until changed
// and start afresh on every call. Returns only when the last note's time is over.
void Console::play(std::string_view s) {
  int length = 4, octave = 4, tempo = 120;
  double articulation = 7.0 / 8.0;  // normal: seven eighths sound, one eighth silence
  size_t i = 0;
  // Without digits at the current position the fallback is returned, so a bare "L", "O" or "T"
  // leaves its setting as it was.
  auto number = [&](int fallback) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return fallback;
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  auto sound = [&](int note, int len, int dots) {
    // A whole note lasts four beats; tempo counts quarter notes a minute.
    double ns = 4.0 * 60e9 / tempo / len;
    // Each dot adds half of the previous addition: at tempo 120 a quarter note lasts 500 ms, 750
    // with one dot and 875 with two.
    double extra = ns;
    for (int d = 0; d < dots; ++d) {
      extra /= 2;
      ns += extra;
    }
    int64_t start = pc.now_ns();
    int64_t total = static_cast<int64_t>(std::llround(ns));
    // Note 0 and numbers above 84 stay silent but still take their full time.
    if (note > 0 && note <= 84) {
      int64_t on = static_cast<int64_t>(std::llround(ns * articulation));
      pc.speaker_tone(note_hz(note));
      pc.wait_until(start + on);
      pc.speaker_off();
    }
    // Both waits count from the same start, so time spent switching the speaker does not lengthen
    // the note.
    pc.wait_until(start + total);
  };
  static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  while (i < s.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    switch (c) {
      case 'L': length = std::max(1, std::min(64, number(length))); break;
      case 'O': octave = std::max(0, std::min(6, number(octave))); break;
      case 'T': tempo = std::max(32, std::min(255, number(tempo))); break;
      case '>': octave = std::min(6, octave + 1); break;
      case '<': octave = std::max(0, octave - 1); break;
      case 'N': {
        int n = number(0);
        int dots = 0;
        while (i < s.size() && s[i] == '.') ++dots, ++i;
        // The number is passed on unclamped, so "N0" acts as a rest of the current length.
        sound(n, length, dots);
        break;
      }
      case 'P':
      case 'R': {
        int len = std::max(1, std::min(64, number(length)));
        int dots = 0;
        while (i < s.size() && s[i] == '.') ++dots, ++i;
        sound(0, len, dots);
        break;
      }
      case 'M':
        if (i < s.size()) {
          // The letter after M is consumed even when unknown; otherwise it could be played as a
          // note.
          char m = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
          if (m == 'N') articulation = 7.0 / 8.0;
          else if (m == 'L') articulation = 1.0;
          else if (m == 'S') articulation = 3.0 / 4.0;
        }
        break;
      default:
        if (c >= 'A' && c <= 'G') {
          int semitone = kLetter[c - 'A'];
          // The sign must be read before the length: "C#8" is a sharp eighth note.
          if (i < s.size() && (s[i] == '#' || s[i] == '+')) ++semitone, ++i;
          else if (i < s.size() && s[i] == '-') --semitone, ++i;
          int len = std::max(1, std::min(64, number(length)));
          int dots = 0;
          while (i < s.size() && s[i] == '.') ++dots, ++i;
          int n = octave * 12 + semitone + 1;
          // Clamped so that a flat or sharp at the edge still sounds: "C-" in octave 0 gives 0,
          // which would be a rest, and "B#" in octave 6 gives 85.
          sound(std::max(1, std::min(84, n)), len, dots);
        }
        break;
    }
  }
}

}  // namespace console
