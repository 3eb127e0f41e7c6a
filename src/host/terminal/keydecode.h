// The key decoder: turns the bytes a terminal sends into PC keys. It knows
// no terminal, no clock and no file: the front end feeds it the bytes with
// the time they came, and tells it how much time has passed, so that a lone
// Esc can be told from the start of an escape sequence.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keys.h"

namespace host {

using pc::PcKey;

// One escape sequence a terminal may send for a key.
struct KeySequence {
  std::string_view bytes;
  PcKey key;
  const char* what;  // the key and the terminals that send it
};

// The sequences the decoder knows before the terminal's own description adds any.
std::span<const KeySequence> builtin_key_sequences();

// Scan codes of the Alt forms of letters and digits, which a terminal sends
// as Esc followed by the character; 0 when the character has none.
uint8_t alt_scan(uint8_t ch);

class KeyDecoder {
 public:
  enum class Match {
    kComplete,  // a whole sequence stands at the start of the bytes
    kPartial,   // the bytes are the beginning of a sequence: more must come
    kNotMine,   // no sequence starts this way
  };

  struct Options {
    bool utf8 = true;                     // typed characters arrive as UTF-8, else as Latin-1
    int64_t esc_delay_ns = 25'000'000;    // how long a lone Esc waits for the rest of a sequence
    // The locale writes a decimal comma (host/terminal/decimal_key.h): a typed "," is
    // the keypad's decimal key, PcKey{',', kScanKeypadDecimal}.
    bool decimal_comma = false;
  };

  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(Options options);

  // Adds a sequence the terminal's description names. Sequences that do not
  // start with Esc, are too short, or would hide or be hidden by another
  // sequence are refused (false); one already known gets the new key.
  bool add(std::string_view bytes, PcKey key);

  // Matches the start of bytes against the known sequences. On kComplete,
  // key and length tell which sequence it was.
  Match match(std::string_view bytes, PcKey& key, size_t& length) const;

  // Bytes that arrived at now_ns; the keys they complete are appended to out.
  void feed(std::string_view bytes, int64_t now_ns, std::vector<PcKey>& out);
  // Time has passed: what still waits once the Esc delay has run out since
  // the last byte is settled (a lone Esc becomes the Esc key, a cut-off
  // sequence is dropped).
  void settle(int64_t now_ns, std::vector<PcKey>& out);
  // True while bytes wait for the rest of a sequence or character.
  bool pending() const { return !buf_.empty(); }
  // When settle() should next be called, valid while pending().
  int64_t deadline_ns() const { return last_byte_ns_ + options_.esc_delay_ns; }

 private:
  struct Entry {
    std::string bytes;
    PcKey key;
  };
  // Decodes what it can from the head of buf_; stops when more bytes are needed.
  void decode(std::vector<PcKey>& out);
  // Length of an escape sequence at the head of buf_ that is not in the table
  // (so that it can be skipped whole), 0 while it is incomplete, or -1 when
  // the head is no escape sequence at all.
  int foreign_sequence_length() const;
  // An Esc and the byte after it, when no sequence matches.
  void esc_and(uint8_t next, std::vector<PcKey>& out);
  // A character of the terminal's character set at the head of buf_; false
  // when more bytes must come.
  bool character(std::vector<PcKey>& out);

  Options options_;
  std::vector<Entry> table_;
  std::string buf_;
  int64_t last_byte_ns_ = 0;
};

}  // namespace host
