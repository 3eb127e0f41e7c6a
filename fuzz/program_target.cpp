// Fuzz target: the whole program on the headless front end. The first bytes
// choose a small starting database (its count text and record bytes may be
// anything) and the state of the disk and printer; the rest are key events
// on the virtual clock.
//
// Input:
//   set-up   bit 0 PXMAXREC.XD exists, bit 1 RENT.XD exists, bit 2 a
//            monochrome adapter, bit 3 the printer off line, bit 4 a disk
//            fault, bit 5 the fault stays (the program has crashed there,
//            and the power goes off after the run), bit 6 RENT.XD is
//            read-only, bit 7 RENT.XD is a folder
//   fault    bits 0-5 which operation that changes the disk fails first,
//            bits 6-7 its error; after a crash bit 6 also loses the names
//            not synced, bit 7 tears the last write not synced
//   shape    bits 0-3 length of the count text, bits 4-5 records (0-3)
//   count    that many bytes of count text
//   trim     RENT.XD is this many bytes shorter than its records
//   patches  a count (0-15), then (offset low, offset high, byte) each
//   keys     the rest (see next_event)
//
// After every change to the disk, the books as the next start of the program
// would find them are read and compared with the last such view: the count
// file reads, and the step from one view to the next is nothing, one record
// changed, one added at the end, one deleted, or all erased; or, right after
// the disk failed, the last step taken back (an update that could not finish
// is undone). So a record the run did not aim at stays byte for byte as it was. After a crash and the
// power cut that follows it, the books are as one of those views showed.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "fuzz_disk.h"
#include "fuzz_input.h"
#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/records.h"

namespace {

using pc::MemoryFileSystem;
using records::kCountFile;
using records::kRecordLength;
using records::kRentFile;

// Bounds of one run: keys come from the input, so the virtual time and the
// number of times the program looks at the keyboard are what is bounded.
constexpr int64_t kMaxVirtualNs = 4LL * 3600 * 1000000000;  // four hours of the program's time
constexpr long kMaxPolls = 200000;
constexpr size_t kMaxKeyBytes = 4096;
// Disk operations in one run: a report of many copies of 32,767 records
// would take minutes.
constexpr long kMaxDiskOperations = 20000;
// The paper runs out after this much, so that a report of many copies of
// many records ends (at the printer error) in a time a fuzzer can wait for.
constexpr long kPaperBytes = 64 * 1024;

// Books larger than this are looked at only where a piece of work on a file ends.
constexpr size_t kLookAtEveryWrite = 64 * 1024;

// The unit names of the starting records: short, so that a search finds them.
const char* const kNames[] = {"A", "B", "A"};

// The extended keys the 0x80-0x9F key bytes stand for.
constexpr uint8_t kExtKeys[32] = {
    15, 19, 46, 65, 71, 72, 75, 77, 79, 80, 82, 83, 115, 116, 117, 59,  // the keys the program reads, F1
    60, 73, 81, 119, 68, 45, 21, 49, 120, 66, 67, 133, 134, 61, 62, 63,  // others a user may press
};

constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS};

// A front end that ends the run once the bounds are reached.
class BoundedKeys final : public pc::FrontEnd {
 public:
  explicit BoundedKeys(pc::Headless& script) : script_(script) {}
  void poll(pc::Machine& m) override {
    bound(m);
    script_.poll(m);
  }
  void wait(pc::Machine& m, Wait why, int64_t until_ns) override {
    bound(m);
    script_.wait(m, why, until_ns);
  }

 private:
  void bound(pc::Machine& m) {
    if (++polls_ > kMaxPolls || m.now_ns() > kMaxVirtualNs) throw pc::ScriptEnd{};
  }
  pc::Headless& script_;
  long polls_ = 0;
};

// The books as a start of the program finds them.
struct Books {
  bool readable = false;  // the count file reads as a count
  int count = 0;
  bool has_rent = false;
  std::string rent;        // RENT.XD's bytes
  std::string count_file;  // PXMAXREC.XD's bytes
  bool has_count_file = false;

  // Record n from 1, zeros past the end of the file.
  std::string record(int n) const {
    std::string r(kRecordLength, '\0');
    size_t at = static_cast<size_t>(n - 1) * kRecordLength;
    if (at < rent.size()) r.replace(0, std::min<size_t>(kRecordLength, rent.size() - at), rent, at, kRecordLength);
    return r;
  }
  // Records past this one read as zeros.
  int last_in_file() const { return static_cast<int>((rent.size() + kRecordLength - 1) / kRecordLength); }
};

// Runs a fresh program on a copy of the files until its title screen waits
// for a key (it has settled whatever a stop in mid-update left), then reads
// the count as the program does. One machine serves every such start: what
// a start does to the files does not depend on its screen or clock.
Books next_start(const MemoryFileSystem& live) {
  static pc::VirtualClock clock;
  static pc::MemoryPrinter printer;
  static pc::Headless none;
  static fuzz::ForwardingDisk slot;
  static pc::Machine machine(clock, slot, printer, pc::Machine::Options{});
  machine.set_front_end(&none);
  MemoryFileSystem copy;  // of the bytes: a read-only mark or a folder in their place is the live disk's matter
  for (const auto& name : live.names()) copy.put(name, live.contents(name));
  slot.use(&copy);
  app::Program program(machine);
  try {
    app::run(program);
  } catch (const pc::ScriptEnd&) {
  }
  Books b;
  b.has_count_file = copy.has(kCountFile);
  b.count_file = copy.contents(kCountFile);
  b.has_rent = copy.has(kRentFile);
  b.rent = copy.contents(kRentFile);
  try {
    int16_t count = 0;
    records::READCOUNT(program.con, count);
    b.readable = true;
    b.count = count;
  } catch (const console::Failure&) {
  } catch (const pc::ScriptEnd&) {
  }
  slot.use(nullptr);
  return b;
}

size_t disk_bytes(MemoryFileSystem& disk) {
  size_t n = 0;
  for (const auto& name : disk.names()) n += static_cast<size_t>(disk.stat(name).size);
  return n;
}

std::string describe(const Books& b) {
  if (!b.readable) return "an unreadable count";
  return "count " + std::to_string(b.count);
}

// The same books: both unreadable, or the same count and the same records.
bool same_books(const Books& a, const Books& b) {
  if (a.readable != b.readable) return false;
  if (!a.readable) return true;
  if (a.count != b.count) return false;
  const int in_files = std::max(a.last_in_file(), b.last_in_file());
  for (int n = 1; n <= std::min(a.count, in_files); ++n)
    if (a.record(n) != b.record(n)) return false;
  return true;
}

// What the program is about while it writes: the record found by the last
// search, and the current record, which an add or change writes.
struct Intent {
  int found = 0;
  std::string current;
};

// The step from one view of the books to the next is one the program may
// make, on the record it means.
void check_step(const Books& before, const Books& after, const Intent& intent) {
  if (!before.readable) {
    if (!after.readable) {
      // No database either way: RENT.XD is left alone (an erase may create it empty).
      fuzz::check(after.rent == before.rent || (!before.has_rent && after.rent.empty()),
                  "RENT.XD changed while the count file was unreadable");
      return;
    }
    fuzz::check(after.count == 0, "an unreadable count became a count other than 0", describe(after));
    return;
  }
  fuzz::check(after.readable, "readable books became unreadable", describe(before) + " before");
  fuzz::check(after.count >= 0 && after.count <= records::kMaxRecords, "count out of range", describe(after));
  if (after.count == 0) return;  // an erase, or the last delete
  // Past both files every record reads as zeros, whatever the count says.
  const int in_files = std::max(before.last_in_file(), after.last_in_file()) + 1;
  auto same = [&](int now, int was) {
    return (now > in_files && was > in_files) || after.record(now) == before.record(was);
  };
  if (after.count == before.count) {
    for (int n = 1; n <= std::min(before.count, in_files); ++n) {
      if (same(n, n)) continue;
      fuzz::check(n == intent.found, "a change wrote a record it had not found",
                  "record " + std::to_string(n) + ", found " + std::to_string(intent.found));
      fuzz::check(after.record(n) == intent.current, "a change wrote other bytes than the current record");
    }
    return;
  }
  if (after.count == before.count + 1) {
    for (int n = 1; n <= std::min(before.count, in_files); ++n)
      fuzz::check(same(n, n), "an add changed an earlier record", "record " + std::to_string(n));
    fuzz::check(after.record(after.count) == intent.current, "an add wrote other bytes than the current record");
    return;
  }
  if (after.count == before.count - 1) {
    fuzz::check(intent.found >= 1 && intent.found <= before.count, "a delete without a found record",
                std::to_string(intent.found));
    for (int n = 1; n <= std::min<int>(after.count, in_files); ++n)
      fuzz::check(same(n, n < intent.found ? n : n + 1),
                  "a delete did not take out the found record and move the later ones down",
                  "record " + std::to_string(n) + " after deleting " + std::to_string(intent.found) + " of " +
                      std::to_string(before.count));
    return;
  }
  fuzz::broken("the count jumped", describe(before) + " to " + describe(after));
}

// The count file as the program writes it: a blank, the digits, a blank, CR LF.
bool canonical_count(const std::string& text, int count) {
  return text == " " + std::to_string(count) + " \r\n";
}

std::string starting_records(fuzz::Input& in, int records) {
  std::string rent;
  for (int i = 0; i < records; ++i) {
    records::RENTREC r = records::cleared_record();
    records::set_field(r.UNITNAME, kNames[i]);
    records::set_field(r.TENANTNAME, "TENANT");
    r.MONTHLYRENT() = 500 + 25 * i;
    for (int m = 1; m <= 12; ++m) r.MONTHRENT(m) = 500 + 25 * i;
    r.RENTINCOME() = 12 * (500 + 25 * i);
    r.REPAIRS() = 12.34 * i;
    auto b = records::serialize(r);
    rent.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  size_t trim = in.byte();
  rent.resize(trim < rent.size() ? rent.size() - trim : 0);
  int patches = in.byte() & 15;
  for (int p = 0; p < patches; ++p) {
    uint16_t at = in.word();
    uint8_t value = in.byte();
    if (!rent.empty()) rent[at % rent.size()] = static_cast<char>(value);
  }
  return rent;
}

// The next key event of the script. Bytes:
//   0x01-0x7F  that character (Enter 13, Esc 27, Backspace 8, Tab 9 …)
//   0x00 s     the extended key with scan code s
//   0x80-0x9F  an extended key of kExtKeys
//   0xA0 t     a pause of t × 20 ms
//   0xA1 f     the keyboard flags become f (Caps Lock, Num Lock)
//   0xA2 n …   n % 8 + 1 characters typed ahead, while the program is busy
//   0xA3-0xFF  that code page 437 character
void next_event(fuzz::Input& in, pc::Headless& keys) {
  uint8_t b = in.byte();
  if (b == 0) {
    keys.ext(in.byte());
  } else if (b < 0x80) {
    keys.key(pc::char_key(b));
  } else if (b < 0xA0) {
    keys.ext(kExtKeys[b - 0x80]);
  } else if (b == 0xA0) {
    keys.pause_ms(20 * in.byte());
  } else if (b == 0xA1) {
    keys.flags(in.byte());
  } else if (b == 0xA2) {
    int n = in.byte() % 8 + 1;
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>(in.byte() | 1);  // never NUL
    keys.ahead_text(text);
  } else {
    keys.key(pc::char_key(b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t setup = in.byte();
  uint8_t fault = in.byte();
  uint8_t shape = in.byte();
  std::string count_text = in.bytes(shape & 15);
  std::string rent = starting_records(in, (shape >> 4) & 3);

  MemoryFileSystem disk;
  if (setup & 1) disk.put(kCountFile, count_text);
  if (setup & 0x80) {
    disk.make_dir(kRentFile);
  } else if (setup & 2) {
    disk.put(kRentFile, rent);
    if (setup & 0x40) disk.set_read_only(kRentFile, true);
  }
  const std::string start_count = disk.contents(kCountFile);
  const bool start_had_count = disk.has(kCountFile);

  const app::Program* running = nullptr;  // set once the program is built
  Books last = next_start(disk);
  const Books first = last;
  std::vector<Books> seen{first};  // every view
  std::vector<Books> steps{first};  // the views a step led to, less those taken back
  long failed_at_last_view = 0;
  fuzz::ForwardingDisk watched;
  watched.use(&disk);
  watched.budget(kMaxDiskOperations);
  bool unseen = false;  // the disk has changed since the last view
  watched.on_change([&](fuzz::ForwardingDisk::Change what) {
    using Change = fuzz::ForwardingDisk::Change;
    // Each view copies the books: past a size, only the ends of pieces of
    // work are looked at, not every record written.
    if (what != Change::kSettle) unseen = true;
    if (what == Change::kWrite && disk_bytes(disk) > kLookAtEveryWrite) return;
    if (what == Change::kSettle && !unseen) return;
    unseen = false;
    Books now = next_start(disk);
    if (now.readable == last.readable && now.count == last.count && now.rent == last.rent) return;
    Intent intent;
    if (running) {
      intent.found = running->entry.FOUNDREC;
      auto bytes = records::serialize(running->rec.current);
      intent.current.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    bool failed_since = watched.failed() > failed_at_last_view;
    failed_at_last_view = watched.failed();
    seen.push_back(now);
    if (failed_since && steps.size() >= 2 && same_books(now, steps[steps.size() - 2])) {
      steps.pop_back();  // the failed update is undone
    } else {
      check_step(last, now, intent);
      steps.push_back(now);
    }
    last = now;
  });

  pc::VirtualClock clock;
  pc::MemoryPrinter printer;
  if (setup & 8) printer.set_offline(true);
  printer.fail_after(kPaperBytes);
  pc::Headless keys;
  BoundedKeys bounded(keys);
  pc::Machine machine(clock, watched, printer, pc::Machine::Options{(setup & 4) != 0});
  machine.set_front_end(&bounded);
  size_t key_bytes = 0;
  while (!in.empty() && key_bytes < kMaxKeyBytes) {
    size_t before = in.left();
    next_event(in, keys);
    key_bytes += before - in.left();
  }
  if (setup & 0x10) {
    int err = kErrors[(fault >> 6) & 3];
    long at = (fault & 0x3F) + 1;
    watched.fail_change(at, err, (setup & 0x20) != 0);
  }

  app::Program program(machine);
  running = &program;
  try {
    int status = app::run(program);
    fuzz::check(status == 0 || status == 1, "exit status", std::to_string(status));
  } catch (const pc::ScriptEnd&) {
  }
  disk.clear_faults();
  const bool crashed = (setup & 0x30) == 0x30;
  if (crashed) {
    disk.power_cut((fault & 0x40) != 0, (fault & 0x80) != 0);
    Books after_cut = next_start(disk);
    bool known = false;
    for (const auto& b : seen) known = known || same_books(b, after_cut);
    fuzz::check(known, "after a crash and a power cut the books are none the run had", describe(after_cut));
  }
  // For a look at what an input does: FUZZ_SCREEN=1 fuzz_program_replay INPUT
  if (std::getenv("FUZZ_SCREEN")) {
    std::fprintf(stderr, "%s", pc::screen_text(machine).c_str());
    for (const auto& name : disk.names())
      std::fprintf(stderr, "%s: %zu bytes\n", name.c_str(), disk.contents(name).size());
  }

  // The books the run leaves, as the next start finds them.
  Books end = next_start(disk);
  if (end.has_count_file && (end.count_file != start_count || !start_had_count)) {
    fuzz::check(end.readable, "the count file the run wrote does not read", end.count_file);
    fuzz::check(canonical_count(end.count_file, end.count), "the count file the run wrote is not a count line",
                end.count_file);
  }
  if (first.readable) fuzz::check(end.readable, "the run left readable books unreadable");
  return 0;
}
