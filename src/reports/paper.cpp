// Names from outside made printable, and lines of columns, for the reports
// printed from the command line.
#include "reports/paper.h"

#include "pc/cp437.h"

namespace reports {
namespace {

constexpr const char* kBooksLabel = "BOOKS: ";
constexpr char kUnprintable = '?';

}  // namespace

std::string printable(std::string_view utf8, size_t width) {
  std::string out;
  while (!utf8.empty() && out.size() < width) {
    char32_t c = 0;
    const int n = pc::utf8_decode(utf8, c);
    // A stray byte, or a character cut off at the end, is one "?".
    utf8.remove_prefix(n > 0 ? static_cast<size_t>(n) : 1);
    // The PC's pictures of the control codes (a smiley for 1) are those codes.
    const auto code = n > 0 ? pc::unicode_to_cp437(c) : std::nullopt;
    out += code && *code >= ' ' && *code != 0x7F ? static_cast<char>(*code) : kUnprintable;
  }
  return out;
}

std::string books_line(std::string_view books) {
  const std::string label = kBooksLabel;
  return label + printable(books, static_cast<size_t>(kPaperColumns) - label.size());
}

void put_at(std::string& line, int col, std::string_view text) {
  const auto at = static_cast<size_t>(col - 1);
  if (line.size() < at) line.resize(at, ' ');
  else if (!line.empty()) line += ' ';
  line += text;
}

void put_right(std::string& line, int col, int width, std::string_view text) {
  const int room = width - static_cast<int>(text.size());
  put_at(line, room > 0 ? col + room : col, text);
}

}  // namespace reports
