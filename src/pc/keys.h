// PC keys as the keyboard BIOS delivers them: a character code and a scan
// code. Extended keys have character 0 and are told apart by the scan code.
#pragma once
#include <cstdint>

namespace pc {
// The key names, also to be taken alone: `using namespace pc::keys;`.
inline namespace keys {

struct PcKey {
  uint8_t ch = 0;    // character code; 0 for an extended key
  uint8_t scan = 0;  // scan code
  bool operator==(const PcKey&) const = default;
};

// Scan codes of the extended keys the program reads.
enum Scan : uint8_t {
  kScanShiftTab = 15,
  kScanAltR = 19,
  kScanAltC = 46,
  kScanF2 = 60,
  kScanF7 = 65,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanCtrlLeft = 115,
  kScanCtrlRight = 116,
  kScanCtrlEnd = 117,
};

// The keypad's Del/. key: with a character (the point, or the comma of a
// keyboard for a decimal-comma country) it is the decimal key.
inline constexpr uint8_t kScanKeypadDecimal = kScanDel;

// Character codes of the control keys.
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;

// The scan code an ordinary key carries (for WAITKEY's result of extended keys
// only the scan code matters; ordinary keys report their character).
inline constexpr PcKey char_key(uint8_t ch) { return PcKey{ch, 0}; }
inline constexpr PcKey ext_key(uint8_t scan) { return PcKey{0, scan}; }

}  // namespace keys
}  // namespace pc
