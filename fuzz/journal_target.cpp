// Fuzz target: recovery from the journals of every format, on any bytes.
//
// Input: a byte of set-up, then by its low three bits
//   0     journals of the input's own bytes: a word with the length of
//         PROPLEX.JN1's (0: none), its bytes, the rest PROPLEX.JN2's (none
//         when empty), beside small books;
//   1-7   an update of the small books (an add, a change, a delete and an
//         insert of two records a segment, an erase, an add taken back with
//         RENT.XD cut, a count) stopped at the file call that the next byte
//         gives, as a kill leaves it; then edits of the journals it left,
//         each a byte (bit 0: which journal), a word (where, modulo its
//         length) and a byte to XOR there, to the end of the input.
// Bit 3 of the set-up seals the journals anew after the edits (their
// checksums made to hold, as a forger would), bit 4 copies every file whole
// into a new one (other inodes, the same bytes) before the start.
//
// Invariants of the start (settle_books) and of a second start after it:
//   - nothing but the program's own failure comes out of it;
//   - a refusal (a file not ours, another user's, a journal of other files)
//     leaves every file byte for byte;
//   - journals the update wrote, edited or not but not sealed anew, leave
//     the books as before the update, as after it, or as the stop left them
//     (a journal the edits tore is removed, the books left alone); raw bytes
//     not sealed leave them as they were;
//   - once a start has settled, no journal is left and a second start
//     changes nothing;
//   - no data file grows past the largest books a journal may name.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/failure.h"
#include "fuzz_input.h"
#include "pc/filesystem.h"
#include "records/journal.h"
#include "records/records.h"
#include "records/settle.h"

namespace {

namespace journal = records::journal;
using Files = std::map<std::string, std::string>;

using records::kCountFile;
using records::kRentFile;
constexpr int64_t kRecord = records::kRecordLength;

std::string record(char tag) { return std::string(kRecord, tag); }

// Five units of their own bytes and the zero record a delete left, counted.
void small_books(pc::MemoryFileSystem& fs) {
  std::string rent;
  for (char tag : {'a', 'b', 'c', 'd', 'e'}) rent += record(tag);
  fs.put(kRentFile, rent + std::string(kRecord, '\0'));
  fs.put(kCountFile, " 5 \r\n");
}

const std::function<void(pc::FileSystem&)> kUpdates[] = {
    [](pc::FileSystem& fs) { journal::update(fs, {{journal::kRentData, 5 * kRecord, record('f')}, {journal::kCountData, 0, " 6 \r\n"}}, 5); },
    [](pc::FileSystem& fs) { journal::update(fs, {{journal::kRentData, kRecord, record('x')}}, -1); },
    [](pc::FileSystem& fs) { journal::delete_record(fs, 2, 5, 2); },
    [](pc::FileSystem& fs) { journal::insert_record(fs, record('y'), 1, 5, 2); },
    [](pc::FileSystem& fs) { journal::erase(fs, "/copy"); },
    [](pc::FileSystem& fs) { journal::update(fs, {{journal::kCountData, 0, " 4 \r\n"}}, 5, 4 * kRecord + 100); },
    [](pc::FileSystem& fs) { journal::update(fs, {{journal::kCountData, 0, " 12 \r\n"}}, 6); },
};

Files files_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names()) out[name] = fs.contents(name);
  return out;
}

Files books_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const char* name : {kRentFile, kCountFile})
    if (fs.has(name)) out[name] = fs.contents(name);
  return out;
}

bool journal_left(const pc::MemoryFileSystem& fs) {
  for (const char* name : journal::kJournalNames)
    if (fs.has(name)) return true;
  return false;
}

// The start; false when it refused the books (true when it settled them or
// the disk failed it, which the memory disk does not here).
bool start(pc::MemoryFileSystem& fs, bool& refused) {
  refused = false;
  try {
    records::settle_books(fs);
    return true;
  } catch (const console::Failure& f) {
    refused = f.err == EEXIST || f.err == journal::kJournalOfOtherFiles || f.err == journal::kJournalOfAnotherUser;
    fuzz::check(refused, "the start failed on a disk that does not fail", f.detail);
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t setup = in.byte();
  const int update = setup & 7;
  pc::MemoryFileSystem fs;
  small_books(fs);
  const Files before = books_of(fs);
  Files after = before;
  if (update == 0) {
    const size_t first = in.word();
    const std::string one = in.bytes(first), two = in.rest();
    if (first > 0) fs.put(journal::kJournalNames[0], one);
    if (!two.empty()) fs.put(journal::kJournalNames[1], two);
  } else {
    pc::MemoryFileSystem clean;
    small_books(clean);
    kUpdates[update - 1](clean);
    after = books_of(clean);
    fs.fail_from(in.byte() + 1, EIO);
    try {
      kUpdates[update - 1](fs);
    } catch (const console::Failure&) {
    }
    fs.clear_faults();
    while (!in.empty()) {
      const char* name = journal::kJournalNames[in.byte() & 1];
      const size_t at = in.word();
      const uint8_t flip = in.byte();
      if (!fs.has(name) || fs.contents(name).empty()) continue;
      std::string bytes = fs.contents(name);
      bytes[at % bytes.size()] = static_cast<char>(bytes[at % bytes.size()] ^ flip);
      fs.put(name, bytes);
    }
  }
  const Files stopped = books_of(fs);
  const bool sealed = setup & 8;
  for (const char* name : journal::kJournalNames)
    if (sealed && fs.has(name)) {
      std::string bytes = fs.contents(name);
      journal::seal(bytes);
      fs.put(name, bytes);
    }
  if (setup & 16)
    for (const auto& [name, bytes] : files_of(fs)) {
      fs.remove(name);
      fs.put(name, bytes);
    }

  const Files found = files_of(fs);
  bool refused = false;
  const bool settled = start(fs, refused);
  if (refused) {
    fuzz::check(files_of(fs) == found, "a refusal changed a file");
    return 0;
  }
  const Files books = books_of(fs);
  if (!sealed) {
    const bool known = books == before || books == after || (update != 0 && books == stopped);
    fuzz::check(known, "the books are neither before, after nor as the stop left them");
  }
  for (const char* name : {kRentFile, kCountFile})
    fuzz::check(fs.contents(name).size() <= static_cast<size_t>(records::kMaxRecords + 2) * kRecord + 2 * journal::kJournalLimit,
                "a data file grew past the largest books", name);
  if (!settled) return 0;
  fuzz::check(!journal_left(fs), "a journal left after the start settled");
  const Files once = files_of(fs);
  bool again_refused = false;
  fuzz::check(start(fs, again_refused) && files_of(fs) == once, "a second start changed something");
  return 0;
}
