// Printer bytes turned into the text a reader sees, a piece at a time.
#include "host/printing/print_text.h"

#include <cstdint>

#include "pc/cp437.h"

namespace host {
namespace {

constexpr uint8_t kBackspace = 8, kLineFeed = 10, kFormFeed = 12, kReturn = 13;

bool shows(const std::string& line) { return line.find_first_not_of(' ') != std::string::npos; }

}  // namespace

void PrintText::end_line(std::string& out) {
  for (unsigned char ch : line_) out += pc::utf8(pc::cp437_to_unicode(ch));
  out += '\n';
  line_.clear();
  col_ = 0;
}

void PrintText::feed(std::string_view bytes, std::string& out) {
  for (unsigned char b : bytes) {
    switch (b) {
      case kReturn: col_ = 0; break;
      case kLineFeed: end_line(out); break;
      case kFormFeed:
        // A page ends at the start of a line.
        if (!line_.empty()) end_line(out);
        out += '\f';
        col_ = 0;
        break;
      case kBackspace:
        if (col_ > 0) --col_;
        break;
      default:
        if (b < 0x20 || b == 0x7F) break;  // printer controls
        if (col_ >= line_.size()) line_.resize(col_ + 1, ' ');
        // A blank printed over a character leaves it showing.
        if (b != ' ') line_[col_] = static_cast<char>(b);
        ++col_;
    }
  }
}

void PrintText::finish(std::string& out) {
  if (shows(line_)) end_line(out);
  line_.clear();
  col_ = 0;
}

std::string print_text(std::string_view bytes) {
  PrintText t;
  std::string out;
  t.feed(bytes, out);
  t.finish(out);
  return out;
}

}  // namespace host
