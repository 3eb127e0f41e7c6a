// Tests of the key decoder: the bytes terminals send, one case a line, and
// the table of sequences checked for keys it hides or loses.
#include "host/terminal/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {

using namespace pc::keys;

namespace {

constexpr int64_t kMs = 1'000'000;

// One step of input: bytes arriving at a moment, or (bytes empty) the front
// end telling the decoder that time has passed.
struct Step {
  int64_t at_ms;
  std::string bytes;
};

std::vector<PcKey> run(KeyDecoder& d, const std::vector<Step>& steps) {
  std::vector<PcKey> out;
  for (const auto& s : steps) {
    if (s.bytes.empty()) d.settle(s.at_ms * kMs, out);
    else d.feed(s.bytes, s.at_ms * kMs, out);
  }
  return out;
}

std::string show(const std::vector<PcKey>& keys) {
  std::string s;
  for (auto k : keys) s += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
  return s;
}

// Bytes at time 0, then 100 ms of quiet: well past the Esc delay.
std::vector<Step> typed(std::string bytes) { return {{0, std::move(bytes)}, {100, ""}}; }

constexpr PcKey C(uint8_t ch) { return char_key(ch); }
constexpr PcKey X(uint8_t scan) { return ext_key(scan); }

struct Case {
  const char* label;
  std::vector<Step> steps;
  std::vector<PcKey> want;
};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  const Case cases[] = {
      {"letter H alone", typed("H"), {C('H')}},
      {"Up is NUL and H", typed("\x1b[A"), {X(kScanUp)}},
      {"Down, Left, Right", typed("\x1b[B\x1b[D\x1b[C"), {X(kScanDown), X(kScanLeft), X(kScanRight)}},
      {"arrows in application mode", typed("\x1bOA\x1bOB\x1bOD\x1bOC"),
       {X(kScanUp), X(kScanDown), X(kScanLeft), X(kScanRight)}},
      {"Enter is CR", typed("\r"), {C(kEnter)}},
      {"Tab", typed("\t"), {C(kTab)}},
      {"Backspace as BS", typed("\x08"), {C(kBackspace)}},
      {"Backspace as DEL", typed("\x7f"), {C(kBackspace)}},
      {"lone Esc after the delay", typed("\x1b"), {C(kEsc)}},
      {"Esc still waits within the delay", {{0, "\x1b"}, {10, ""}}, {}},
      {"Esc then a late [A is three keys", {{0, "\x1b"}, {30, ""}, {40, "[A"}}, {C(kEsc), C('['), C('A')}},
      {"sequence split across reads", {{0, "\x1b"}, {10, ""}, {15, "[A"}, {100, ""}}, {X(kScanUp)}},
      {"sequence split mid-parameter", {{0, "\x1b[1;"}, {5, "5D"}}, {X(kScanCtrlLeft)}},
      {"Esc Esc", typed("\x1b\x1b"), {C(kEsc), C(kEsc)}},
      {"Alt+C", typed("\x1b" "c"), {X(kScanAltC)}},
      {"Alt+Shift+C", typed("\x1b" "C"), {X(kScanAltC)}},
      {"Alt+R", typed("\x1br"), {X(kScanAltR)}},
      {"Alt+O settles after the delay", typed("\x1bO"), {X(24)}},
      {"Esc then [ settles as two keys", typed("\x1b["), {C(kEsc), C('[')}},
      {"Esc then Enter", typed("\x1b\r"), {C(kEsc), C(kEnter)}},
      {"Shift+Tab", typed("\x1b[Z"), {X(kScanShiftTab)}},
      {"F7", typed("\x1b[18~"), {X(kScanF7)}},
      {"Home xterm", typed("\x1b[H"), {X(kScanHome)}},
      {"Home VT220/tmux", typed("\x1b[1~"), {X(kScanHome)}},
      {"Home SS3", typed("\x1bOH"), {X(kScanHome)}},
      {"End xterm", typed("\x1b[F"), {X(kScanEnd)}},
      {"End VT220/tmux", typed("\x1b[4~"), {X(kScanEnd)}},
      {"Ins", typed("\x1b[2~"), {X(kScanIns)}},
      {"Del", typed("\x1b[3~"), {X(kScanDel)}},
      {"Ctrl+Left xterm", typed("\x1b[1;5D"), {X(kScanCtrlLeft)}},
      {"Ctrl+Right xterm", typed("\x1b[1;5C"), {X(kScanCtrlRight)}},
      {"Ctrl+End xterm", typed("\x1b[1;5F"), {X(kScanCtrlEnd)}},
      {"Ctrl+Left rxvt", typed("\x1bOd"), {X(kScanCtrlLeft)}},
      {"Ctrl+End rxvt", typed("\x1b[8^"), {X(kScanCtrlEnd)}},
      {"F1 on the Linux console", typed("\x1b[[A"), {X(59)}},
      {"unknown CSI key is skipped whole", typed("\x1b[1;3Ax"), {C('x')}},
      {"unknown SS3 key is skipped whole", typed("\x1bOwx"), {C('x')}},
      {"rxvt shifted key ending in $", typed("\x1b[2$x"), {C('x')}},
      {"broken-off sequence then a key", typed("\x1b[1\x1b[A"), {X(kScanUp)}},
      {"cut-off sequence is dropped", typed("\x1b[1;5"), {}},
      {"UTF-8 e acute is 130", typed("\xc3\xa9"), {C(0x82)}},
      {"UTF-8 pound sign", typed("\xc2\xa3"), {C(0x9C)}},
      {"UTF-8 box corner", typed("\xe2\x95\x94"), {C(0xC9)}},
      {"UTF-8 split across reads", {{0, "\xc3"}, {1, "\xa9"}}, {C(0x82)}},
      {"no CP437 form: euro ignored", typed("\xe2\x82\xac" "a"), {C('a')}},
      {"PC picture characters are not typed", typed("\xe2\x98\xba"), {}},
      {"invalid byte ignored", typed("\xff" "a"), {C('a')}},
      {"overlong UTF-8 ignored", typed("\xc0\xaf" "a"), {C('a')}},
      {"overlong three-byte e acute refused", typed("\xe0\x83\xa9" "a"), {C('a')}},
      {"overlong four-byte e acute refused", typed("\xf0\x80\x83\xa9" "a"), {C('a')}},
      {"a surrogate's bytes refused one by one", typed("\xed\xa0\x80" "a"), {C('a')}},
      {"past the last code point refused", typed("\xf4\x90\x80\x80" "a"), {C('a')}},
      {"NUL ignored", typed(std::string("\0a", 2)), {C('a')}},
      {"Ctrl+A is character 1", typed("\x01"), {C(1)}},
      {"Ctrl+C is character 3 on the C key", typed("\x03"), {PcKey{3, 0x2E}}},
      {"Esc then e acute", typed("\x1b\xc3\xa9"), {C(kEsc), C(0x82)}},
      {"C1 control as UTF-8 ignored", typed("\xc2\x9b" "a"), {C('a')}},
      {"pasted clear screen is skipped whole", typed("a\x1b[2Jb"), {C('a'), C('b')}},
      {"bracketed paste marks are skipped", typed("\x1b[200~ab\x1b[201~"), {C('a'), C('b')}},
      {"window title ended by BEL is skipped whole", typed("a\x1b]0;NO\x07" "b"), {C('a'), C('b')}},
      {"window title ended by ST", typed("\x1b]2;YES\x1b\\" "b"), {C('b')}},
      {"title split across reads", {{0, "\x1b]0;Y"}, {5, "ES\x07z"}, {100, ""}}, {C('z')}},
      {"title broken off by a key", typed("\x1b]0;Y\x1b[A"), {X(kScanUp)}},
      {"cut-off title is dropped", typed("\x1b]0;YES"), {}},
      {"application string skipped", typed("\x1b_Gq\x1b\\" "b"), {C('b')}},
      {"Esc then ] alone is two keys", typed("\x1b]"), {C(kEsc), C(']')}},
      {"Alt+Shift+P is still Alt+P", typed("\x1bP"), {X(25)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KeyDecoder d;
    EXPECT_EQ(show(run(d, c.steps)), show(c.want));
  }
}

TEST(KeyDecoder, Latin1Terminal) {
  KeyDecoder d(KeyDecoder::Options{.utf8 = false});
  EXPECT_EQ(show(run(d, typed("\xe9\xa3" "a\x9b"))), show({C(0x82), C(0x9C), C('a')}));
}

TEST(KeyDecoder, EscDelayComesFromOptions) {
  KeyDecoder d(KeyDecoder::Options{.esc_delay_ns = 200 * kMs});
  std::vector<PcKey> out = run(d, {{0, "\x1b"}, {100, ""}});
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.deadline_ns(), 200 * kMs);
  d.settle(200 * kMs, out);
  EXPECT_EQ(show(out), show({C(kEsc)}));
  EXPECT_FALSE(d.pending());
}

// In a decimal-comma locale a typed comma is the keypad's decimal key,
// which keeps its comma; elsewhere it is a plain comma. Nothing else changes.
TEST(KeyDecoder, TheCommaOfADecimalCommaLocale) {
  constexpr PcKey kDecimalComma{',', kScanKeypadDecimal};
  struct {
    const char* label;
    bool decimal_comma;
    std::string bytes;
    std::vector<PcKey> want;
  } cases[] = {
      {"12,50 with a decimal comma", true, "12,50", {C('1'), C('2'), kDecimalComma, C('5'), C('0')}},
      {"12,50 elsewhere", false, "12,50", {C('1'), C('2'), C(','), C('5'), C('0')}},
      {"the point stays a point", true, "1.5", {C('1'), C('.'), C('5')}},
      {"Esc and a comma: Esc, then the decimal key", true, "\x1b,", {C(kEsc), kDecimalComma}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KeyDecoder d(KeyDecoder::Options{.decimal_comma = c.decimal_comma});
    EXPECT_EQ(show(run(d, typed(c.bytes))), show(c.want));
  }
}

// What terminals send for each key, written from their conventions (xterm
// and its kin, VT220, rxvt, the Linux console), with the PC key each must
// give as the BIOS numbers it: extended keys are character 0 and the scan
// code. Kept apart from the decoder's table, so that a wrong entry there
// cannot agree with itself here.
struct Sent {
  const char* bytes;
  uint8_t ch, scan;
};
constexpr Sent kTerminalsSend[] = {
    // Cursor keys, normal (CSI) and application (SS3) mode, and shifted:
    // Up 72, Down 80, Right 77, Left 75.
    {"\x1b[A", 0, 72}, {"\x1b[B", 0, 80}, {"\x1b[C", 0, 77}, {"\x1b[D", 0, 75},
    {"\x1bOA", 0, 72}, {"\x1bOB", 0, 80}, {"\x1bOC", 0, 77}, {"\x1bOD", 0, 75},
    {"\x1b[1;2A", 0, 72}, {"\x1b[1;2B", 0, 80}, {"\x1b[1;2C", 0, 77}, {"\x1b[1;2D", 0, 75},
    // Home 71 and End 79: xterm's CSI H/F and SS3 H/F, VT220's 1~ and 4~, rxvt's 7~ and 8~.
    {"\x1b[H", 0, 71}, {"\x1bOH", 0, 71}, {"\x1b[1~", 0, 71}, {"\x1b[7~", 0, 71}, {"\x1b[1;2H", 0, 71},
    {"\x1b[F", 0, 79}, {"\x1bOF", 0, 79}, {"\x1b[4~", 0, 79}, {"\x1b[8~", 0, 79}, {"\x1b[1;2F", 0, 79},
    // The VT220 editing keys: Insert 82, Delete 83, Page Up 73, Page Down 81.
    {"\x1b[2~", 0, 82}, {"\x1b[3~", 0, 83}, {"\x1b[5~", 0, 73}, {"\x1b[6~", 0, 81},
    // Back-tab is Shift+Tab, 15.
    {"\x1b[Z", 0, 15},
    // Ctrl+Left 115, Ctrl+Right 116, Ctrl+End 117, Ctrl+Home 119, Ctrl+Up 141,
    // Ctrl+Down 145: xterm's modifier 5, older xterm's bare 5, rxvt's SS3
    // lower case and ^ endings.
    {"\x1b[1;5D", 0, 115}, {"\x1b[5D", 0, 115}, {"\x1bOd", 0, 115},
    {"\x1b[1;5C", 0, 116}, {"\x1b[5C", 0, 116}, {"\x1bOc", 0, 116},
    {"\x1b[1;5F", 0, 117}, {"\x1b[4;5~", 0, 117}, {"\x1b[8^", 0, 117},
    {"\x1b[1;5H", 0, 119}, {"\x1b[1;5~", 0, 119}, {"\x1b[7^", 0, 119},
    {"\x1b[1;5A", 0, 141}, {"\x1b[1;5B", 0, 145},
    // F1-F4 59-62: SS3 P-S (xterm), CSI 11-14 ~ (rxvt), CSI [ A-D (Linux console, with F5 63).
    {"\x1bOP", 0, 59}, {"\x1bOQ", 0, 60}, {"\x1bOR", 0, 61}, {"\x1bOS", 0, 62},
    {"\x1b[11~", 0, 59}, {"\x1b[12~", 0, 60}, {"\x1b[13~", 0, 61}, {"\x1b[14~", 0, 62},
    {"\x1b[[A", 0, 59}, {"\x1b[[B", 0, 60}, {"\x1b[[C", 0, 61}, {"\x1b[[D", 0, 62}, {"\x1b[[E", 0, 63},
    // F5-F12 by the VT220 numbers, which skip 16 and 22: F5-F10 63-68, F11 133, F12 134.
    {"\x1b[15~", 0, 63}, {"\x1b[17~", 0, 64}, {"\x1b[18~", 0, 65}, {"\x1b[19~", 0, 66},
    {"\x1b[20~", 0, 67}, {"\x1b[21~", 0, 68}, {"\x1b[23~", 0, 133}, {"\x1b[24~", 0, 134},
};

TEST(KeyDecoder, WhatTerminalsSendGivesThePcKey) {
  for (const Sent& s : kTerminalsSend) {
    SCOPED_TRACE(testing::PrintToString(std::string(s.bytes)));
    KeyDecoder d;
    EXPECT_EQ(show(run(d, typed(s.bytes))), show({PcKey{s.ch, s.scan}}));
  }
}

// A sequence added to the decoder's table is one the table above vouches for.
TEST(KeyDecoder, EveryBuiltinSequenceIsOneTerminalsSend) {
  for (const auto& b : builtin_key_sequences()) {
    SCOPED_TRACE(b.what);
    const Sent* sent = nullptr;
    for (const Sent& s : kTerminalsSend)
      if (b.bytes == s.bytes) sent = &s;
    ASSERT_NE(sent, nullptr) << "not among the sequences terminals send";
    EXPECT_EQ(show({b.key}), show({PcKey{sent->ch, sent->scan}}));
  }
}

TEST(KeyDecoder, BuiltinSequencesHideNoneOther) {
  auto seqs = builtin_key_sequences();
  for (size_t i = 0; i < seqs.size(); ++i)
    for (size_t j = 0; j < seqs.size(); ++j) {
      if (i == j) continue;
      SCOPED_TRACE(std::string(seqs[i].what) + " / " + seqs[j].what);
      EXPECT_NE(seqs[j].bytes.substr(0, seqs[i].bytes.size()), seqs[i].bytes);
    }
}

TEST(KeyDecoder, MatchAnswers) {
  struct M {
    const char* label;
    std::string bytes;
    KeyDecoder::Match want;
    size_t length;
  };
  const M cases[] = {
      {"whole sequence", "\x1b[A", KeyDecoder::Match::kComplete, 3},
      {"sequence and more", "\x1b[1;5Dxy", KeyDecoder::Match::kComplete, 6},
      {"beginning", "\x1b[1;", KeyDecoder::Match::kPartial, 0},
      {"Esc alone", "\x1b", KeyDecoder::Match::kPartial, 0},
      {"not a key", "\x1b[1;3A", KeyDecoder::Match::kNotMine, 0},
      {"plain letter", "a", KeyDecoder::Match::kNotMine, 0},
  };
  KeyDecoder d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PcKey key;
    size_t length = 0;
    EXPECT_EQ(d.match(c.bytes, key, length), c.want);
    EXPECT_EQ(length, c.length);
  }
}

TEST(KeyDecoder, AddsTheTerminalsOwnSequences) {
  struct A {
    const char* label;
    std::string bytes;
    bool accepted;
  };
  const A cases[] = {
      {"a new sequence", "\x1b[1;9D", true},
      {"a known sequence gets the new key", "\x1b[H", true},
      {"not starting with Esc", "\x08", false},
      {"Esc alone", "\x1b", false},
      {"a beginning of known sequences", "\x1b[", false},
      {"a known sequence as its beginning", "\x1b[1;5D~", false},
      {"an Alt letter", "\x1bq", false},
      {"a CSI sequence cut before its final byte", "\x1b[0", false},
      {"bytes past a CSI sequence's final byte", "\x1b[9z!", false},
      {"an SS3 sequence of two bytes after Esc O", "\x1bOzz", false},
      {"a shifted key of rxvt, ending in $", "\x1b[2$", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KeyDecoder d;
    EXPECT_EQ(d.add(c.bytes, ext_key(kScanCtrlLeft)), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(show(run(d, typed(c.bytes))), show({X(kScanCtrlLeft)}));
    }
  }
}

// With a sequence of the terminal's that begins Esc Esc, two Esc keys wait
// for the rest of it; once the delay has passed both come at once.
TEST(KeyDecoder, EscEscSettlesWhole) {
  KeyDecoder d;
  ASSERT_TRUE(d.add("\x1b\x1b[A", ext_key(kScanUp)));
  EXPECT_EQ(show(run(d, typed("\x1b\x1b"))), show({C(kEsc), C(kEsc)}));
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(show(run(d, typed("\x1b\x1b[A"))), show({X(kScanUp)}));
}

TEST(KeyDecoder, AltScanCodes) {
  struct S {
    char ch;
    uint8_t scan;
  };
  const S cases[] = {{'q', 16}, {'a', 30}, {'z', 44}, {'m', 50}, {'1', 120}, {'0', 129}, {'-', 0}, {' ', 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.ch));
    EXPECT_EQ(alt_scan(static_cast<uint8_t>(c.ch)), c.scan);
  }
}

}  // namespace
}  // namespace host
