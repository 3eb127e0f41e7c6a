// Control characters and stray bytes of outside text, escaped for a message.
#include "host/shown.h"

#include <cstdint>

#include "pc/cp437.h"

namespace host {
namespace {

void octal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

void escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: octal(out, c);
  }
}

// The length of the well-formed UTF-8 sequence of a printable character at
// text[i], or 0: a C1 control (U+0080 to U+009F) counts as none, since some
// terminals take it as the escape it stands for.
size_t printable_sequence(std::string_view text, size_t i) {
  char32_t cp = 0;
  const int n = pc::utf8_decode(text.substr(i), cp);
  return n > 1 && cp > 0x9F ? static_cast<size_t>(n) : 0;
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = c >= 0x80 ? printable_sequence(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      escape(out, c);
      ++i;
    }
  }
  return out;
}

}  // namespace host
