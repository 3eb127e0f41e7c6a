// Fuzz target: the terminal key decoder on raw bytes, arriving in bursts with
// time between them, as a terminal delivers them.
//
// Input: one byte of options (bit 0: the terminal sends UTF-8, else
// Latin-1; bits 1-2: how many sequences the terminal's description adds),
// each added sequence (a length byte 0-7, its bytes, a scan code), then
// bursts: a byte whose bits 0-4 are the burst's length and
// bits 5-7 the time since the last burst (0, 1, 5, 10, 24, 26, 50 or 1000 ms,
// around the Esc delay), then the burst's bytes.
//
// Invariants:
//   - once the Esc delay has passed after the last byte, nothing is pending:
//     every byte was used or dropped;
//   - the keys do not depend on how a burst is cut into reads;
//   - no key is invented: each is accounted for by bytes of its own (an
//     ordinary character by that byte, an extended key by an Esc), and
//     every extended key is one the table or an Alt form names;
//   - a well-formed CSI or SS3 sequence on its own gives its key when the
//     table has it, and no key at all when the decoder rejects it;
//   - a sequence the description adds is refused or decodes as its key.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "host/terminal/keydecode.h"

namespace {

using host::KeyDecoder;
using pc::PcKey;

constexpr int64_t kMs = 1000000;
constexpr int64_t kGapsMs[8] = {0, 1, 5, 10, 24, 26, 50, 1000};
constexpr uint8_t kEscByte = 0x1B;

struct Burst {
  int64_t at_ns;
  std::string bytes;
};

// Sequences a terminal's description adds to the built-in ones.
struct Added {
  std::string bytes;
  PcKey key;
};

KeyDecoder decoder(bool utf8, const std::vector<Added>& added) {
  KeyDecoder d(KeyDecoder::Options{.utf8 = utf8});
  for (const auto& a : added) d.add(a.bytes, a.key);
  return d;
}

std::string describe(const std::vector<PcKey>& keys) {
  std::string out;
  for (auto k : keys) out += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
  return out;
}

// Feeds the bursts as they came, each in one read or byte by byte.
std::vector<PcKey> decode(const std::vector<Burst>& bursts, bool utf8, const std::vector<Added>& added, bool by_byte,
                          bool& idle) {
  KeyDecoder d = decoder(utf8, added);
  std::vector<PcKey> out;
  int64_t last = 0;
  for (const auto& b : bursts) {
    d.settle(b.at_ns, out);
    if (by_byte) {
      for (char c : b.bytes) d.feed(std::string_view(&c, 1), b.at_ns, out);
    } else {
      d.feed(b.bytes, b.at_ns, out);
    }
    last = b.at_ns;
  }
  d.settle(last + 1000 * kMs, out);
  idle = !d.pending();
  return out;
}

// The key a whole sequence stands for in the decoder's table, if any.
bool table_key(const KeyDecoder& d, std::string_view seq, PcKey& key) {
  size_t length = 0;
  return d.match(seq, key, length) == KeyDecoder::Match::kComplete && length == seq.size();
}

// Every well-formed CSI (Esc [, parameter bytes, one final byte) and SS3
// (Esc O and one printable byte) sequence in the text.
std::vector<std::string> sequences_in(const std::string& all) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 2 < all.size(); ++i) {
    if (static_cast<uint8_t>(all[i]) != kEscByte) continue;
    if (all[i + 1] == 'O') {
      auto b = static_cast<uint8_t>(all[i + 2]);
      if (b >= 0x20 && b <= 0x7E) out.push_back(all.substr(i, 3));
      continue;
    }
    if (all[i + 1] != '[' || all[i + 2] == '[') continue;
    size_t j = i + 2;
    while (j < all.size() && static_cast<uint8_t>(all[j]) >= 0x30 && static_cast<uint8_t>(all[j]) <= 0x3F) ++j;
    if (j < all.size() && static_cast<uint8_t>(all[j]) >= 0x40 && static_cast<uint8_t>(all[j]) <= 0x7E)
      out.push_back(all.substr(i, j + 1 - i));
  }
  return out;
}

void check_accounting(const std::vector<PcKey>& keys, const std::string& all, bool utf8,
                      const std::vector<Added>& added) {
  std::array<size_t, 256> bytes{};
  size_t high = 0;
  for (char c : all) {
    auto b = static_cast<uint8_t>(c);
    ++bytes[b];
    // A UTF-8 character is counted by its first byte.
    if (b >= 0x80 && (!utf8 || b >= 0xC0)) ++high;
  }
  std::set<uint8_t> scans;
  for (const auto& s : host::builtin_key_sequences()) scans.insert(s.key.scan);
  for (const auto& a : added) scans.insert(a.key.scan);
  for (int c = 0; c < 256; ++c)
    if (host::alt_scan(static_cast<uint8_t>(c))) scans.insert(host::alt_scan(static_cast<uint8_t>(c)));

  std::array<size_t, 256> chars{};
  size_t extended = 0, high_keys = 0;
  for (auto k : keys) {
    if (k.ch == 0) {
      fuzz::check(k.scan != 0, "a NUL key");
      fuzz::check(scans.count(k.scan) != 0, "an extended key no sequence names", std::to_string(k.scan));
      ++extended;
    } else if (k.ch >= 0x80) {
      ++high_keys;
    } else {
      ++chars[k.ch];
    }
  }
  fuzz::check(keys.size() <= all.size(), "more keys than bytes");
  fuzz::check(high_keys <= high, "more characters above 127 than were typed");
  fuzz::check(chars[kEscByte] + extended <= bytes[kEscByte], "more Esc and extended keys than Esc bytes");
  fuzz::check(chars[8] <= bytes[8] + bytes[0x7F], "more Backspaces than were typed");
  for (int c = 1; c < 0x80; ++c) {
    if (c == kEscByte || c == 8) continue;
    fuzz::check(chars[static_cast<size_t>(c)] <= bytes[static_cast<size_t>(c)], "a character key that was not typed",
                std::to_string(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t options = in.byte();
  bool utf8 = (options & 1) != 0;
  std::vector<Added> added;
  for (int i = 0; i < ((options >> 1) & 3); ++i) {
    std::string bytes = in.bytes(in.byte() & 7);
    uint8_t scan = in.byte();
    added.push_back({bytes, pc::ext_key(scan ? scan : 1)});  // scan 0 with NUL is no key
  }
  std::vector<Burst> bursts;
  std::string all;
  int64_t t = 0;
  while (!in.empty()) {
    uint8_t head = in.byte();
    t += kGapsMs[head >> 5] * kMs;
    std::string bytes = in.bytes(head & 31);
    all += bytes;
    bursts.push_back({t, bytes});
  }

  bool idle = false, idle_by_byte = false;
  std::vector<PcKey> keys = decode(bursts, utf8, added, false, idle);
  fuzz::check(idle, "bytes still pending after the Esc delay");
  std::vector<PcKey> by_byte = decode(bursts, utf8, added, true, idle_by_byte);
  fuzz::check(idle_by_byte, "bytes still pending after the Esc delay, fed a byte at a time");
  fuzz::check(keys == by_byte, "the keys depend on how the bytes were read",
              describe(keys) + " against " + describe(by_byte));
  check_accounting(keys, all, utf8, added);

  const KeyDecoder table = decoder(utf8, added);
  for (const auto& seq : sequences_in(all)) {
    bool seq_idle = false;
    std::vector<PcKey> got = decode({{0, seq}}, utf8, added, false, seq_idle);
    PcKey key;
    std::vector<PcKey> want;
    if (table_key(table, seq, key)) want.push_back(key);
    fuzz::check(got == want, "a sequence alone", describe(got) + " where " + describe(want) + " was due");
  }
  // An added sequence that was taken decodes, on its own, as its key.
  for (const auto& a : added) {
    KeyDecoder d = decoder(utf8, {});
    if (!d.add(a.bytes, a.key)) continue;
    bool seq_idle = false;
    std::vector<PcKey> got = decode({{0, a.bytes}}, utf8, {a}, false, seq_idle);
    fuzz::check(got == std::vector<PcKey>{a.key}, "an added sequence", describe(got));
  }
  return 0;
}
