// The window's title: which terminals have one, how it is set and put back,
// and the title made safe to send.
#include "host/terminal/terminal_title.h"

#include <cstdint>

namespace host::term {

namespace {

// The length of the well-formed UTF-8 character at s[i] that is no control
// (C1 included); 0 where there is none.
size_t printable_utf8(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return cp >= 0x80 && cp <= 0x9F ? 0 : n;
}

}  // namespace

bool xterm_family(std::string_view term) {
  for (std::string_view name : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome"})
    if (term.substr(0, name.size()) == name) return true;
  return false;
}

std::string printable_title(std::string_view title, bool utf8) {
  std::string out;
  for (size_t i = 0; i < title.size();) {
    const auto b = static_cast<uint8_t>(title[i]);
    size_t n = b >= 0x20 && b < 0x7F ? 1 : utf8 && b >= 0x80 ? printable_utf8(title, i) : 0;
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    out.append(title.substr(i, n));
    i += n;
  }
  return out;
}

TitleBytes title_bytes(std::string_view title, const TitleCaps& caps, bool utf8) {
  TitleBytes t;
  const bool status_line = caps.hs && !caps.tsl.empty() && !caps.fsl.empty();
  const bool family = xterm_family(caps.term);
  if (title.empty() || (!status_line && !family)) return t;
  const std::string text = printable_title(title, utf8);
  // Both the title and the icon's name are kept, and come back together.
  if (family) t.set = "\x1b[22;0t";
  t.set += status_line ? caps.tsl + text + caps.fsl : "\x1b]2;" + text + "\a";
  t.put_back = family ? "\x1b[23;0t" : caps.dsl;
  return t;
}

}  // namespace host::term
