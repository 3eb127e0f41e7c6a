// Fuzz target: the readers of the two data files, on any bytes.
//
// Input: one byte of set-up (bit 0 PXMAXREC.XD exists, bit 1 RENT.XD
// exists), a byte with the length of the count text (0-63), the count text,
// a word with a record number to read, then the bytes of RENT.XD.
//
// Invariants:
//   - READCOUNT fails or gives a count from 0 to 32,767, the whole number
//     that the first item of the count text spells; it changes no file;
//   - record n reads as the 401 bytes at (n - 1) × 401, zeros past the end,
//     and its fields hold those bytes bit for bit (NaN payloads included);
//     a record number below 1 fails.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "fuzz_disk.h"
#include "fuzz_input.h"
#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/records.h"

namespace {

using records::kRecordLength;

// The count the first item of a count text spells, read on its own terms:
// text ends at Ctrl-Z, an item is what stands between blanks, tabs, line
// ends and commas; it may have a plus sign, then only digits.
std::optional<int> expected_count(const std::string& text) {
  std::string t = text.substr(0, text.find('\x1A'));
  size_t i = t.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return std::nullopt;
  size_t end = t.find_first_of(" \t\r\n,", i);
  std::string item = t.substr(i, end == std::string::npos ? std::string::npos : end - i);
  if (!item.empty() && item[0] == '+') item.erase(0, 1);
  if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  size_t first = item.find_first_not_of('0');  // leading zeros count for nothing
  std::string digits = first == std::string::npos ? "0" : item.substr(first);
  if (digits.size() > 5 || std::stoi(digits) > records::kMaxRecords) return std::nullopt;
  return std::stoi(digits);
}

// One machine for every run (building one costs more than a run); each run
// puts a fresh disk under it and a fresh console on it.
struct Disk {
  pc::MemoryFileSystem fs;
  console::Console con{machine()};
  Disk() { slot().use(&fs); }
  ~Disk() { slot().use(nullptr); }
  static fuzz::ForwardingDisk& slot() {
    static fuzz::ForwardingDisk s;
    return s;
  }
  static pc::Machine& machine() {
    static pc::VirtualClock clock;
    static pc::MemoryPrinter printer;
    static pc::Machine m(clock, slot(), printer, pc::Machine::Options{});
    return m;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t setup = in.byte();
  std::string count_text = in.bytes(in.byte() & 63);
  int n = static_cast<int16_t>(in.word());
  std::string rent = in.rest();

  Disk d;
  if (setup & 1) d.fs.put(records::kCountFile, count_text);
  if (setup & 2) d.fs.put(records::kRentFile, rent);
  else rent.clear();  // opened for reading records, it is created empty

  std::optional<int> count;
  try {
    int16_t c = -1;
    records::READCOUNT(d.con, c);
    count = c;
  } catch (const console::Failure&) {
  }
  std::optional<int> want = (setup & 1) ? expected_count(count_text) : std::nullopt;
  fuzz::check(count == want, "READCOUNT",
              "got " + (count ? std::to_string(*count) : "a failure") + ", want " +
                  (want ? std::to_string(*want) : "a failure"));
  fuzz::check(d.fs.contents(records::kCountFile) == ((setup & 1) ? count_text : ""),
              "READCOUNT changed the count file");
  fuzz::check(d.fs.has(records::kRentFile) == ((setup & 2) != 0), "READCOUNT created or removed RENT.XD");
  fuzz::check(d.con.open_files() == 0, "READCOUNT left a file open");

  int file = d.con.open_records(records::kRentFile, kRecordLength);
  int last = (count ? *count : 0) + 1;
  int numbers[] = {1, 2, last, last + 1, n};
  for (int number : numbers) {
    records::RENTREC rec;
    try {
      records::read_record(d.con, file, number, rec);
    } catch (const console::Failure&) {
      fuzz::check(number < 1, "reading a record failed", std::to_string(number));
      continue;
    }
    fuzz::check(number >= 1, "a record number below 1 was read", std::to_string(number));
    std::string want_bytes(kRecordLength, '\0');
    size_t at = static_cast<size_t>(number - 1) * kRecordLength;
    if (at < rent.size())
      want_bytes.replace(0, std::min<size_t>(kRecordLength, rent.size() - at), rent, at, kRecordLength);
    auto got = records::serialize(rec);
    fuzz::check(std::memcmp(got.data(), want_bytes.data(), kRecordLength) == 0,
                "a record does not hold its bytes", std::to_string(number));
  }
  d.con.close(file);
  return 0;
}
