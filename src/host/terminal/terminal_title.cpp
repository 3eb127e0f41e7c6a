// The window's title: which terminals have one, how it is set and put back,
// and the title made safe to send.
#include "host/terminal/terminal_title.h"

#include <cstdint>

#include "pc/cp437.h"

namespace host::term {

namespace {

// The length of the well-formed UTF-8 character at s[i] that is no control
// (C1 included); 0 where there is none.
size_t printable_utf8(std::string_view s, size_t i) {
  char32_t cp = 0;
  const int n = pc::utf8_decode(s.substr(i), cp);
  return n > 1 && cp > 0x9F ? static_cast<size_t>(n) : 0;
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
