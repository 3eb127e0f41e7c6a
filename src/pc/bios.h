// The BIOS data area and video memory of the emulated PC: addresses and the
// meaning of the bytes the program reads and writes there.
#pragma once
#include <cstdint>

namespace pc {

// The PC's memory: 1 MiB, linear addresses 0 to FFFFF.
inline constexpr uint32_t kMemorySize = 1u << 20;

// Linear addresses (segment 0) of the BIOS data area.
inline constexpr uint32_t kBiosKeyboardFlags = 0x417;  // bit 6 Caps Lock, bit 5 Num Lock
inline constexpr uint32_t kBiosColumns = 0x44A;        // word: text columns per row
inline constexpr uint32_t kBiosPageSize = 0x44C;       // word: bytes per video page
inline constexpr uint32_t kBiosCursorPos = 0x450;      // 8 words: column, row per page, from 0
inline constexpr uint32_t kBiosCursorType = 0x460;     // word: end scan line, start scan line
inline constexpr uint32_t kBiosActivePage = 0x462;     // byte: the page on display
inline constexpr uint32_t kBiosCrtcPort = 0x463;       // byte: 0xD4 colour, 0xB4 monochrome
inline constexpr uint32_t kBiosTickCount = 0x46C;      // dword: timer ticks

inline constexpr uint8_t kCrtcColour = 0xD4;
inline constexpr uint8_t kCrtcMono = 0xB4;

inline constexpr uint8_t kCapsLockBit = 0x40;
inline constexpr uint8_t kNumLockBit = 0x20;

// Video memory: the colour adapter's at B800:0000, the monochrome one's at B000:0000.
inline constexpr uint16_t kColourVideoSegment = 0xB800;
inline constexpr uint16_t kMonoVideoSegment = 0xB000;
inline constexpr uint32_t kColourVideo = uint32_t{kColourVideoSegment} << 4;
inline constexpr uint32_t kMonoVideo = uint32_t{kMonoVideoSegment} << 4;
inline constexpr int kPages = 8;

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr uint16_t kPageSize80x25 = 4096;
// A blank cell: a space in the normal attribute (light grey on black).
inline constexpr uint16_t kBlankCell = 0x0720;

// The system timer: 1,193,180 Hz divided by 65,536.
inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // about 18.2065

// Printer status byte bits (BIOS printer service).
inline constexpr uint8_t kPrnTimeout = 0x01;
inline constexpr uint8_t kPrnIoError = 0x08;
inline constexpr uint8_t kPrnSelected = 0x10;
inline constexpr uint8_t kPrnOutOfPaper = 0x20;
inline constexpr uint8_t kPrnAck = 0x40;
inline constexpr uint8_t kPrnNotBusy = 0x80;
inline constexpr uint8_t kPrnReady = kPrnSelected | kPrnNotBusy;

}  // namespace pc
