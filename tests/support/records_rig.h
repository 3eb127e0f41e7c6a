// The records layer's tests on the in-memory disk: a console on a disk,
// units whose every byte shows, the books by their records' names, the
// operations that write as data entry and the main menu run them, and a
// run of one stopped at a chosen file call, as a kill or a power cut stops it.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/failure.h"
#include "host/disk/erased_copy.h"
#include "records/records.h"
#include "records/settle.h"
#include "support/test_console.h"

namespace records::testing {

using console::Failure;
using console::Handler;
namespace fsys = std::filesystem;

// A console on a given disk, with a key script.
struct Rig : console::testing::TestConsole {
  explicit Rig(pc::FileSystem& disk) : TestConsole({.disk = &disk}) {}
};

// Unit i of the fixtures: every field filled, so that any byte out of place shows.
inline RENTREC unit(int i) {
  RENTREC r = cleared_record();
  set_field(r.UNITNAME, "UNIT " + std::to_string(i));
  set_field(r.TENANTNAME, "TENANT " + std::to_string(i));
  set_field(r.UNITADDR, std::to_string(i) + " ELM STREET");
  set_field(r.UNITCITY, "SPRINGFIELD");
  set_field(r.UNITSTATE, "OREGON");
  set_field(r.UNITZIP, std::to_string(97400 + i));
  for (int k = 0; k < kAmounts; ++k) r.amount[static_cast<size_t>(k)] = i * 100 + k * 0.25;
  r.PRINTTAG = i % 2 ? 'Y' : 'N';
  return r;
}

inline std::string bytes_of(const RENTREC& r) {
  RecordBytes b = serialize(r);
  return std::string(b.begin(), b.end());
}

const std::string kZeroRecord(kRecordLength, '\0');

// A RENT.XD of the given units in order; 0 stands for a record of zero bytes.
inline std::string rent_of(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += id ? bytes_of(unit(id)) : kZeroRecord;
  return out;
}

// A record's bytes as a short name: U<i> for unit i exactly, Z for zero bytes.
inline std::string name_of(const std::string& bytes) {
  if (bytes == kZeroRecord) return "Z";
  for (int i = 1; i <= 20; ++i)
    if (bytes == bytes_of(unit(i))) return "U" + std::to_string(i);
  return "?";
}

// The records of a RENT.XD by name, a partial last record included.
inline std::string names_in(const std::string& file) {
  std::string out;
  for (size_t at = 0; at < file.size(); at += kRecordLength) {
    std::string r = file.substr(at, kRecordLength);
    if (!out.empty()) out += ' ';
    out += r.size() == kRecordLength ? name_of(r) : "partial";
  }
  return out;
}

// What the program shows of the database: the count and records 1 to count,
// read as data entry reads them; or the failure that stops it.
inline std::string view(pc::MemoryFileSystem& fs) {
  Rig r(fs);
  try {
    int16_t n = -1;
    READCOUNT(r.con, n);
    std::string out = std::to_string(n) + ":";
    int f = r.con.open_records(kRentFile, kRecordLength);
    for (int i = 1; i <= n; ++i) {
      RENTREC rec;
      read_record(r.con, f, i, rec);
      out += " " + name_of(bytes_of(rec));
    }
    r.con.close_all();
    return out;
  } catch (const Failure& e) {
    return std::string("failure: ") + e.what();
  }
}

inline std::set<std::string> names(const pc::MemoryFileSystem& fs) {
  auto v = fs.names();
  return {v.begin(), v.end()};
}

inline void put_db(pc::MemoryFileSystem& fs, const std::vector<int>& ids, const std::string& count) {
  fs.put(kRentFile, rent_of(ids));
  fs.put(kCountFile, count);
}

const char* const kJournal1 = journal::kJournalNames[0];
const char* const kJournal2 = journal::kJournalNames[1];

inline bool journal_left(const pc::MemoryFileSystem& fs) { return fs.has(kJournal1) || fs.has(kJournal2); }

// A disk of the same files, sharing nothing with the first.
inline std::unique_ptr<pc::MemoryFileSystem> copy_of(const pc::MemoryFileSystem& fs) {
  auto out = std::make_unique<pc::MemoryFileSystem>();
  for (const auto& name : fs.names()) out->put(name, fs.contents(name));
  return out;
}

// Runs op on a copy of fs stopped at its k-th file call (nothing more
// happens; then, with power_cut, the power goes), for the first k after which
// `left` holds, and then on fs.
inline void stop_when(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op,
                      const std::function<bool(const pc::MemoryFileSystem&)>& left, bool power_cut) {
  auto run = [&](pc::MemoryFileSystem& disk, long k) {
    Rig rig(disk);
    disk.fail_from(k, EIO);
    try {
      op(rig);
    } catch (const Failure&) {
    }
    if (power_cut) disk.power_cut(true);
    else disk.clear_faults();
  };
  for (long k = 1; k < 2000; ++k) {
    auto trial = copy_of(fs);
    run(*trial, k);
    if (left(*trial)) {
      run(fs, k);
      return;
    }
  }
  ADD_FAILURE() << "no stop leaves what was asked";
}

// An update that a crash cut short: the power cut at the first file call that leaves a journal.
inline void cut_short(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op) {
  stop_when(fs, op, journal_left, true);
}

// An update killed at the first file call after which `left` holds.
inline void kill_when(pc::MemoryFileSystem& fs, const std::function<void(Rig&)>& op,
                      const std::function<bool(const pc::MemoryFileSystem&)>& left) {
  stop_when(fs, op, left, false);
}

// Every file of the disk with its bytes: the books as the next start finds them.
using Files = std::map<std::string, std::string>;
inline Files files_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names()) out[name] = fs.contents(name);
  return out;
}

inline std::string describe(const Files& files) {
  std::string out;
  for (const auto& [name, bytes] : files)
    out += name + (name == kRentFile ? " [" + names_in(bytes) + "]" : " \"" + bytes.substr(0, 40) + "\"") + "; ";
  return out;
}

// Units `from` on (cycling through the twenty), n of them, made the books by an import.
inline void import_units(pc::FileSystem& fs, int n, int from) {
  journal::Staged staged(fs);
  for (int i = 0; i < n; ++i) {
    const RecordBytes bytes = serialize(unit((from + i - 1) % 20 + 1));
    staged.add(bytes.data());
  }
  journal::replace_records(fs, staged);
}

struct Operation {
  const char* name;
  std::function<void(Rig&)> run;
};

// Where the erase keeps its copies, and when.
// A folder beside the books, so that the real-disk runs keep them in their temporary folder.
constexpr const char* kErasedRoot = "erased";
constexpr std::time_t kNoon = 1714564800;

// The files of the books' folder, without the erase's copies elsewhere.
inline Files books_of(const pc::MemoryFileSystem& fs) {
  Files out;
  for (const auto& name : fs.names())
    if (name.find('/') == std::string::npos) out[name] = fs.contents(name);
  return out;
}

// The operations that write, as data entry and the main menu run them. The
// delete moves two records per journal, so that one delete takes several.
const Operation kOperations[] = {
    {"add", [](Rig& r) { add_record(r.con, unit(9)); }},
    {"change",
     [](Rig& r) {
       r.con.name_handler(Handler::kMissingDataFile);
       WRITEREC(r.con, unit(8), 2);
     }},
    {"delete",
     [](Rig& r) {
       RENTREC current;
       DELREC(r.con, current, 2, 2);
     }},
    {"delete the last",
     [](Rig& r) {
       RENTREC current;
       DELREC(r.con, current, 7, 2);
     }},
    {"erase",
     [](Rig& r) {
       r.keys.type("Y").enter().type("x");
       if (!erase_files(r.con)) throw Failure(console::kDeviceIoError, "the erase said it failed");
     }},
    {"insert", [](Rig& r) { INSREC(r.con, unit(9), 2, 2); }},
    {"insert before the first", [](Rig& r) { INSREC(r.con, unit(9), 1, 3); }},
    // The copy goes through the same disk, so its writes and syncs meet the faults too.
    {"erase, keeping a copy",
     [](Rig& r) {
       r.keys.type("Y").enter().type("x").type("x");
       auto keep = [&r](std::string& kept_in) {
         std::string why;
         return host::keep_erased_copy(r.con.pc.fs(), kErasedRoot, kNoon, kept_in, why);
       };
       if (!erase_files(r.con, keep)) throw Failure(console::kDeviceIoError, "the erase said it failed");
     }},
    // An add at the end taken back: the count, part of a record and RENT.XD
    // cut mid-record, under one journal.
    {"cut RENT.XD",
     [](Rig& r) {
       const int64_t at = 6 * kRecordLength;
       journal::update(r.con.pc.fs(), {{journal::kRentData, at, bytes_of(unit(9)).substr(0, 100)},
                                       {journal::kCountData, 0, " 6 \r\n"}},
                       5, at + 100);
     }},
    // The books made the records of an import, staged whole first: more
    // units than the fixture's, in copies of more than one piece, and
    // fewer, which cuts RENT.XD (the zero record past the count goes).
    {"import of more units", [](Rig& r) { import_units(r.con.pc.fs(), 170, 4); }},
    {"import of fewer units", [](Rig& r) { import_units(r.con.pc.fs(), 2, 9); }},
};

// Seven records and the zero record an earlier delete left behind.
inline void fixture(pc::MemoryFileSystem& fs) { put_db(fs, {1, 2, 3, 4, 5, 6, 7, 0}, " 7 \r\n"); }

// True when a failure came out of the operation.
inline bool failed_run(const Operation& op, Rig& rig) {
  try {
    op.run(rig);
    return false;
  } catch (const Failure&) {
    return true;
  }
}

// The files before and after the operation runs undisturbed.
struct Baseline {
  Files before, after;
};
inline Baseline baseline(const Operation& op) {
  pc::MemoryFileSystem clean;
  fixture(clean);
  Baseline b{books_of(clean), {}};
  Rig rig(clean);
  EXPECT_FALSE(failed_run(op, rig)) << op.name;
  b.after = books_of(clean);
  return b;
}

// The start that settles what `left` holds, cut by a power cut at each of its
// file calls in turn; the start after each leaves the books as before or as
// after. Returns how many starts were cut.
inline long settle_cut_anywhere(const pc::MemoryFileSystem& left, const Files& before, const Files& after) {
  for (long m = 1;; ++m) {
    SCOPED_TRACE("settling cut at file call " + std::to_string(m));
    auto fs = copy_of(left);
    Rig first(*fs);
    fs->fail_from(m, EIO);
    recover_data_files(first.con);
    const bool met = fs->operations() >= m;
    fs->power_cut(true, true);
    Rig second(*fs);
    recover_data_files(second.con);
    const Files now = books_of(*fs);
    EXPECT_TRUE(now == before || now == after) << describe(now);
    if (!met) return m;
  }
}

// Every file of the folder made anew with the bytes it had, as cp -a, tar
// and rsync -a make them: the same bytes, other inodes.
inline void copy_whole(pc::MemoryFileSystem& fs) {
  for (const auto& [name, bytes] : files_of(fs)) {
    fs.remove(name);
    fs.put(name, bytes);
  }
}

// Ten units, or the other books of a test: n units from unit `from` on.
inline void books(pc::MemoryFileSystem& fs, int n, int from = 1) {
  std::vector<int> ids;
  for (int i = 0; i < n; ++i) ids.push_back((from + i - 1) % 20 + 1);
  fs.put(kRentFile, rent_of(ids));
  fs.put(kCountFile, " " + std::to_string(n) + " \r\n");
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// What the release before journals named their files left when it was
// stopped in the middle of an update: the books and journals of a folder of
// src/records/old_journals/, whose README says how each was made.
inline Files old_release_left(const std::string& kind) {
  const char* src = std::getenv("PROPLEX_SOURCE_DIR");
  Files out;
  for (const auto& e : fsys::directory_iterator(fsys::path(src ? src : ".") / "src/records/old_journals" / kind))
    out[e.path().filename().string()] = read_file(e.path().string());
  return out;
}

}  // namespace records::testing
