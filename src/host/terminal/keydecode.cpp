// The key decoder's table of sequences and the matcher that turns terminal
// bytes into PC keys: complete, not mine, or partial.
#include "host/terminal/keydecode.h"

#include <array>
#include <optional>

#include "pc/cp437.h"

namespace host {

using namespace pc::keys;
using pc::unicode_to_cp437;

namespace {

constexpr PcKey ext(uint8_t scan) { return ext_key(scan); }

// Scan codes of keys the program does not look at but a user may press; they
// reach the program as the PC would deliver them, and it ignores them.
enum : uint8_t {
  kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63, kScanF6 = 64,
  kScanF8 = 66, kScanF9 = 67, kScanF10 = 68, kScanF11 = 133, kScanF12 = 134,
  kScanPgUp = 73, kScanPgDn = 81, kScanCtrlHome = 119, kScanCtrlUp = 141, kScanCtrlDown = 145,
};

// The escape sequences that terminals send for the keys. "CSI" is Esc [,
// "SS3" is Esc O. xterm and its kin (tmux, screen, VTE, Konsole) send the
// CSI forms, or the SS3 forms in application cursor mode; the Linux console
// and rxvt have some of their own. A shifted arrow or Home/End is the plain
// key, as on the PC's grey keys.
constexpr KeySequence kSequences[] = {
    {"\x1b[A", ext(kScanUp), "Up: CSI A"},
    {"\x1b[B", ext(kScanDown), "Down: CSI B"},
    {"\x1b[C", ext(kScanRight), "Right: CSI C"},
    {"\x1b[D", ext(kScanLeft), "Left: CSI D"},
    {"\x1bOA", ext(kScanUp), "Up: SS3 A, application cursor mode"},
    {"\x1bOB", ext(kScanDown), "Down: SS3 B"},
    {"\x1bOC", ext(kScanRight), "Right: SS3 C"},
    {"\x1bOD", ext(kScanLeft), "Left: SS3 D"},
    {"\x1b[1;2A", ext(kScanUp), "Shift+Up"},
    {"\x1b[1;2B", ext(kScanDown), "Shift+Down"},
    {"\x1b[1;2C", ext(kScanRight), "Shift+Right"},
    {"\x1b[1;2D", ext(kScanLeft), "Shift+Left"},
    {"\x1b[H", ext(kScanHome), "Home: CSI H (xterm)"},
    {"\x1bOH", ext(kScanHome), "Home: SS3 H (xterm, application mode)"},
    {"\x1b[1~", ext(kScanHome), "Home: CSI 1 ~ (VT220, tmux, Linux console)"},
    {"\x1b[7~", ext(kScanHome), "Home: CSI 7 ~ (rxvt)"},
    {"\x1b[1;2H", ext(kScanHome), "Shift+Home"},
    {"\x1b[F", ext(kScanEnd), "End: CSI F (xterm)"},
    {"\x1bOF", ext(kScanEnd), "End: SS3 F (xterm, application mode)"},
    {"\x1b[4~", ext(kScanEnd), "End: CSI 4 ~ (VT220, tmux, Linux console)"},
    {"\x1b[8~", ext(kScanEnd), "End: CSI 8 ~ (rxvt)"},
    {"\x1b[1;2F", ext(kScanEnd), "Shift+End"},
    {"\x1b[2~", ext(kScanIns), "Ins"},
    {"\x1b[3~", ext(kScanDel), "Del"},
    {"\x1b[5~", ext(kScanPgUp), "PgUp"},
    {"\x1b[6~", ext(kScanPgDn), "PgDn"},
    {"\x1b[Z", ext(kScanShiftTab), "Shift+Tab: CSI Z"},
    {"\x1b[1;5D", ext(kScanCtrlLeft), "Ctrl+Left: CSI 1;5 D (xterm)"},
    {"\x1b[5D", ext(kScanCtrlLeft), "Ctrl+Left: CSI 5 D (older xterm)"},
    {"\x1bOd", ext(kScanCtrlLeft), "Ctrl+Left: SS3 d (rxvt)"},
    {"\x1b[1;5C", ext(kScanCtrlRight), "Ctrl+Right: CSI 1;5 C (xterm)"},
    {"\x1b[5C", ext(kScanCtrlRight), "Ctrl+Right: CSI 5 C (older xterm)"},
    {"\x1bOc", ext(kScanCtrlRight), "Ctrl+Right: SS3 c (rxvt)"},
    {"\x1b[1;5F", ext(kScanCtrlEnd), "Ctrl+End: CSI 1;5 F (xterm)"},
    {"\x1b[4;5~", ext(kScanCtrlEnd), "Ctrl+End: CSI 4;5 ~"},
    {"\x1b[8^", ext(kScanCtrlEnd), "Ctrl+End: CSI 8 ^ (rxvt)"},
    {"\x1b[1;5H", ext(kScanCtrlHome), "Ctrl+Home: CSI 1;5 H (xterm)"},
    {"\x1b[1;5~", ext(kScanCtrlHome), "Ctrl+Home: CSI 1;5 ~"},
    {"\x1b[7^", ext(kScanCtrlHome), "Ctrl+Home: CSI 7 ^ (rxvt)"},
    {"\x1b[1;5A", ext(kScanCtrlUp), "Ctrl+Up"},
    {"\x1b[1;5B", ext(kScanCtrlDown), "Ctrl+Down"},
    {"\x1bOP", ext(kScanF1), "F1: SS3 P"},
    {"\x1bOQ", ext(kScanF2), "F2: SS3 Q"},
    {"\x1bOR", ext(kScanF3), "F3: SS3 R"},
    {"\x1bOS", ext(kScanF4), "F4: SS3 S"},
    {"\x1b[11~", ext(kScanF1), "F1: CSI 11 ~ (rxvt)"},
    {"\x1b[12~", ext(kScanF2), "F2: CSI 12 ~ (rxvt)"},
    {"\x1b[13~", ext(kScanF3), "F3: CSI 13 ~ (rxvt)"},
    {"\x1b[14~", ext(kScanF4), "F4: CSI 14 ~ (rxvt)"},
    {"\x1b[[A", ext(kScanF1), "F1: CSI [ A (Linux console)"},
    {"\x1b[[B", ext(kScanF2), "F2: CSI [ B (Linux console)"},
    {"\x1b[[C", ext(kScanF3), "F3: CSI [ C (Linux console)"},
    {"\x1b[[D", ext(kScanF4), "F4: CSI [ D (Linux console)"},
    {"\x1b[[E", ext(kScanF5), "F5: CSI [ E (Linux console)"},
    {"\x1b[15~", ext(kScanF5), "F5"},
    {"\x1b[17~", ext(kScanF6), "F6"},
    {"\x1b[18~", ext(kScanF7), "F7"},
    {"\x1b[19~", ext(kScanF8), "F8"},
    {"\x1b[20~", ext(kScanF9), "F9"},
    {"\x1b[21~", ext(kScanF10), "F10"},
    {"\x1b[23~", ext(kScanF11), "F11"},
    {"\x1b[24~", ext(kScanF12), "F12"},
};

constexpr uint8_t kEscByte = 0x1B;
constexpr uint8_t kBelByte = 0x07;
constexpr uint8_t kDelByte = 0x7F;
constexpr uint8_t kCtrlCByte = 0x03;
constexpr uint8_t kScanC = 0x2E;  // the C key, which Ctrl+C comes from

bool prefix_of(std::string_view a, std::string_view b) { return a.size() <= b.size() && b.substr(0, a.size()) == a; }

// Length of the escape sequence at the head of s (Esc first) that is not in
// the table, so that it can be skipped whole; 0 while it is incomplete, or -1
// when the head is no escape sequence at all.
int escape_sequence_length(std::string_view s) {
  auto intro = static_cast<uint8_t>(s[1]);
  if (intro == 'O') return s.size() >= 3 ? 3 : 0;  // SS3 and one byte
  // A window title or other control string (OSC, PM, APC), pasted or sent
  // back by a terminal: never keys, so its text must not be typed. It ends
  // at BEL or ST (Esc \); an Esc of anything else ends it too. Esc P and
  // Esc X stay Alt forms.
  if (intro == ']' || intro == '^' || intro == '_') {
    for (size_t i = 2; i < s.size(); ++i) {
      auto b = static_cast<uint8_t>(s[i]);
      if (b == kBelByte) return static_cast<int>(i + 1);
      if (b != kEscByte) continue;
      if (i + 1 == s.size()) return 0;
      return s[i + 1] == '\\' ? static_cast<int>(i + 2) : static_cast<int>(i);
    }
    return 0;
  }
  if (intro != '[') return -1;
  // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final
  // byte 0x40-0x7E. The Linux console's Esc [ [ takes one more byte, and
  // rxvt ends some shifted keys with $.
  size_t i = 2;
  if (i < s.size() && s[i] == '[') return s.size() >= 4 ? 4 : 0;
  while (i < s.size()) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b >= 0x40 && b <= 0x7E) return static_cast<int>(i + 1);
    if (b == '$' && i > 2) return static_cast<int>(i + 1);
    if (b < 0x20 || b > 0x7E) return static_cast<int>(i);  // broken off: skip what came so far
    ++i;
  }
  return 0;
}

}  // namespace

std::span<const KeySequence> builtin_key_sequences() { return kSequences; }

uint8_t alt_scan(uint8_t ch) {
  // Scan codes of the letter keys, a to z, and of the top row 1 to 0.
  static constexpr std::array<uint8_t, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  return 0;
}

KeyDecoder::KeyDecoder(Options options) : options_(options) {
  for (const auto& s : kSequences) table_.push_back({std::string(s.bytes), s.key});
}

bool KeyDecoder::add(std::string_view bytes, PcKey key) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != kEscByte) return false;
  for (auto& e : table_) {
    if (e.bytes == bytes) {
      e.key = key;
      return true;
    }
    if (prefix_of(e.bytes, bytes) || prefix_of(bytes, e.bytes)) return false;
  }
  // Esc and one letter or digit is that key's Alt form.
  if (bytes.size() == 2 && alt_scan(static_cast<uint8_t>(bytes[1]))) return false;
  // An escape sequence ends where such sequences end: one cut short would
  // split a longer sequence the terminal sends into its key and stray characters.
  int length = escape_sequence_length(bytes);
  if (length >= 0 && length != static_cast<int>(bytes.size())) return false;
  table_.push_back({std::string(bytes), key});
  return true;
}

KeyDecoder::Match KeyDecoder::match(std::string_view bytes, PcKey& key, size_t& length) const {
  bool partial = false;
  for (const auto& e : table_) {
    if (prefix_of(e.bytes, bytes)) {
      key = e.key;
      length = e.bytes.size();
      return Match::kComplete;
    }
    if (prefix_of(bytes, e.bytes)) partial = true;
  }
  return partial ? Match::kPartial : Match::kNotMine;
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ns, std::vector<PcKey>& out) {
  if (bytes.empty()) return;
  buf_.append(bytes);
  last_byte_ns_ = now_ns;
  decode(out);
}

void KeyDecoder::settle(int64_t now_ns, std::vector<PcKey>& out) {
  if (buf_.empty() || now_ns < deadline_ns()) return;
  if (static_cast<uint8_t>(buf_[0]) == kEscByte) {
    if (buf_.size() == 1) {
      out.push_back(char_key(kEsc));
      buf_.clear();
      return;
    }
    if (buf_.size() == 2) {
      // Esc and one more byte that could have begun a sequence (Esc O, Esc [).
      auto next = static_cast<uint8_t>(buf_[1]);
      buf_.clear();
      esc_and(next, out);
      decode(out);
      // What that left (a second Esc) has waited as long: settle it too.
      settle(now_ns, out);
      return;
    }
  }
  // A sequence or character cut off: nothing sensible to make of it.
  buf_.clear();
}

int KeyDecoder::foreign_sequence_length() const { return escape_sequence_length(buf_); }

void KeyDecoder::esc_and(uint8_t next, std::vector<PcKey>& out) {
  if (uint8_t scan = alt_scan(next)) {
    out.push_back(ext_key(scan));
    return;
  }
  // Not an Alt form the PC knows: the Esc key, then the byte on its own.
  out.push_back(char_key(kEsc));
  buf_.insert(buf_.begin(), static_cast<char>(next));
}

bool KeyDecoder::character(std::vector<PcKey>& out) {
  auto b = static_cast<uint8_t>(buf_[0]);
  if (b < 0x80) {
    buf_.erase(0, 1);
    if (b == kDelByte) out.push_back(char_key(kBackspace));  // what most terminals send for Backspace
    else if (b == kCtrlCByte) out.push_back(PcKey{b, kScanC});
    else if (b == ',' && options_.decimal_comma) out.push_back(PcKey{b, kScanKeypadDecimal});
    else if (b != 0) out.push_back(char_key(b));             // NUL would read as an extended key
    return true;
  }
  char32_t cp = b;
  size_t n = 1;
  if (options_.utf8) {
    int len = pc::utf8_decode(buf_, cp);
    if (len == 0) return false;
    if (len < 0) {
      buf_.erase(0, 1);
      return true;
    }
    n = static_cast<size_t>(len);
  }
  buf_.erase(0, n);
  std::optional<uint8_t> code = unicode_to_cp437(cp);
  if (code && *code >= 0x80) out.push_back(char_key(*code));
  return true;
}

void KeyDecoder::decode(std::vector<PcKey>& out) {
  while (!buf_.empty()) {
    if (static_cast<uint8_t>(buf_[0]) != kEscByte) {
      if (!character(out)) return;
      continue;
    }
    if (buf_.size() == 1) return;  // a lone Esc, or the start of a sequence
    PcKey key;
    size_t length = 0;
    switch (match(buf_, key, length)) {
      case Match::kComplete:
        out.push_back(key);
        buf_.erase(0, length);
        continue;
      case Match::kPartial: return;
      case Match::kNotMine: break;
    }
    int foreign = foreign_sequence_length();
    if (foreign == 0) return;
    if (foreign > 0) {
      buf_.erase(0, static_cast<size_t>(foreign));  // a key the program has no use for
      continue;
    }
    auto next = static_cast<uint8_t>(buf_[1]);
    buf_.erase(0, 2);
    esc_and(next, out);
  }
}

}  // namespace host
