// Code page 437, the PC's character set, to Unicode and back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The glyph of each of the 256 codes; 0x01-0x1F and 0x7F are the PC's
// pictures (smileys, arrows), 0x00 and 0xFF show as blanks.
char32_t cp437_to_unicode(uint8_t code);

// The code whose glyph is c, if code page 437 has one. Control characters
// below 0x20 and 0x7F map to themselves.
std::optional<uint8_t> unicode_to_cp437(char32_t c);

// UTF-8 of one code point.
std::string utf8(char32_t c);

// A CP437 byte string as UTF-8 (for dumps and messages).
std::string cp437_to_utf8(const std::string& bytes);

// One code point of UTF-8 at the head of s, into cp: its length in bytes, 0
// when s ends before it does, or -1 when the head byte begins no character
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF).
int utf8_decode(std::string_view s, char32_t& cp);

// A UTF-8 string as CP437 bytes; characters without a CP437 form and bytes
// that begin no character are dropped.
std::string utf8_to_cp437(const std::string& text);

}  // namespace pc
