// crash_driver: adds, deletes, changes and inserts records on the real disk with the
// routines data entry uses, so that crash_bench.sh can kill it at any moment
// and then check what is left.
//
//   crash_driver init DIR N     a database of N records in DIR
//   crash_driver run DIR SEED   adds, deletes, changes and inserts records until killed
//   crash_driver check DIR      start-up recovery, then the database against
//                               the log; exit status 1 when it is damaged
//   crash_driver cost DIR       deletes record 1 and tells what it took:
//                               time, syncs, bytes written, largest journal
//
// run and check hold the books' lock as the program does, so each run also
// shows that a killed copy never leaves the books locked (status 3 if it did).
//
// Each record carries its serial number, a version and a checksum of all its
// other bytes, so a record that is torn, zero or out of place shows. Before
// each operation the driver appends its intent to DIR/ops.log, and "K" once
// it is done; check finds the database as the log says before the last
// intent or as after it, and writes down which ("K" or "X").
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/disk/posix_fs.h"
#include "host/real_clock.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/records.h"

namespace {

using records::RENTREC;

constexpr const char* kLog = "ops.log";

struct Unit {
  long serial = 0;
  long version = 0;
  bool operator==(const Unit&) const = default;
};

uint64_t checksum(RENTREC r) {
  records::set_field(r.UNITADDR, "");
  auto bytes = records::serialize(r);
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A letter and a number, as the text of a field.
std::string tagged(char letter, long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%ld", letter, n);
  return text;
}

RENTREC make_record(Unit u) {
  RENTREC r = records::cleared_record();
  records::set_field(r.UNITNAME, tagged('S', u.serial));
  records::set_field(r.TENANTNAME, tagged('V', u.version));
  records::set_field(r.UNITCITY, "CRASH TEST");
  for (int i = 0; i < records::kAmounts; ++i)
    r.amount[static_cast<size_t>(i)] = static_cast<double>(u.serial) * 100 + static_cast<double>(u.version) + i * 0.25;
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum(r)));
  records::set_field(r.UNITADDR, sum);
  return r;
}

// The unit a record holds, or nothing when the record is not whole.
std::optional<Unit> unit_of(const RENTREC& r) {
  std::string name = records::field_text(r.UNITNAME), tenant = records::field_text(r.TENANTNAME);
  if (name[0] != 'S' || tenant[0] != 'V') return std::nullopt;
  Unit u{std::atol(name.c_str() + 1), std::atol(tenant.c_str() + 1)};
  if (!(make_record(u) == r)) return std::nullopt;
  return u;
}

// The program's disk and console, in the current directory, seen through a counter.
struct Disk {
  host::RealClock clock;
  host::PosixFileSystem posix;
  pc::CountingFileSystem fs{posix};
  pc::MemoryPrinter printer;
  pc::Machine machine{clock, fs, printer, pc::Machine::Options{}};
  console::Console con{machine};
};

// Takes the books as the program does at start, or ends with status 3.
void take_books(Disk& d) {
  std::string holder;
  if (d.fs.lock(records::kLockFile, holder) < 0) {
    std::fprintf(stderr, "crash_driver: the books are still locked: %s\n", holder.c_str());
    std::exit(3);
  }
}

std::vector<Unit> read_database(Disk& d, std::string& why) {
  int16_t count = 0;
  records::READCOUNT(d.con, count);
  int f = d.con.open_records(records::kRentFile, records::kRecordLength);
  std::vector<Unit> out;
  for (int i = 1; i <= count; ++i) {
    RENTREC r;
    records::read_record(d.con, f, i, r);
    auto u = unit_of(r);
    if (!u) {
      why = "record " + std::to_string(i) + " of " + std::to_string(count) + " is not whole";
      break;
    }
    out.push_back(*u);
  }
  d.con.close_all();
  return out;
}

void append_log(const std::string& line) {
  int fd = ::open(kLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::perror(kLog);
    std::exit(2);
  }
  ::close(fd);
}

// An intent of the log: "A serial", "D position serial", "C position serial
// version", "N position serial" (a unit put in at a position).
struct Intent {
  char op = 0;
  long pos = 0;
  Unit unit;
};

void apply_intent(std::vector<Unit>& db, const Intent& in) {
  switch (in.op) {
    case 'A': db.push_back(in.unit); break;
    case 'D': db.erase(db.begin() + (in.pos - 1)); break;
    case 'C': db[static_cast<size_t>(in.pos - 1)] = in.unit; break;
    case 'N': db.insert(db.begin() + (in.pos - 1), in.unit); break;
  }
}

// The database as the log says, and the intent not yet settled, if any.
// A last line that the kill cut short is dropped from the log: the
// operation it announced never began.
bool replay(std::vector<Unit>& db, std::optional<Intent>& pending) {
  std::string text;
  {
    std::ifstream log(kLog, std::ios::binary);
    std::ostringstream all;
    all << log.rdbuf();
    text = all.str();
  }
  size_t whole = text.rfind('\n');
  whole = whole == std::string::npos ? 0 : whole + 1;
  if (whole != text.size()) {
    text.resize(whole);
    if (::truncate(kLog, static_cast<off_t>(whole)) != 0) return false;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "I") {
      long n = 0;
      in >> n;
      for (long s = 1; s <= n; ++s) db.push_back({s, 0});
    } else if (word == "K" || word == "X") {
      if (!pending) return false;
      if (word == "K") apply_intent(db, *pending);
      pending.reset();
    } else if (word == "A" || word == "D" || word == "C" || word == "N") {
      if (pending) return false;
      Intent i{word[0]};
      if (word == "A") in >> i.unit.serial;
      if (word == "D") in >> i.pos >> i.unit.serial;
      if (word == "C") in >> i.pos >> i.unit.serial >> i.unit.version;
      if (word == "N") in >> i.pos >> i.unit.serial;
      if (!in) return false;
      if (word == "N") {
        if (i.pos < 1 || i.pos > static_cast<long>(db.size()) + 1) return false;
      } else if (word != "A") {
        if (i.pos < 1 || i.pos > static_cast<long>(db.size())) return false;
        if (db[static_cast<size_t>(i.pos - 1)].serial != i.unit.serial) return false;
      }
      pending = i;
    } else {
      return false;
    }
  }
  return true;
}

int init(long n) {
  Disk d;
  int f = d.con.create_records(records::kRentFile, records::kRecordLength);
  for (long s = 1; s <= n; ++s) {
    auto bytes = records::serialize(make_record({s, 0}));
    d.con.put_record(f, s, bytes.data());
  }
  d.con.sync(f);
  d.con.close(f);
  records::WRITECOUNT(d.con, static_cast<int16_t>(n));
  ::unlink(kLog);
  append_log("I " + std::to_string(n) + "\n");
  return 0;
}

[[noreturn]] void run(unsigned seed) {
  Disk d;
  take_books(d);
  records::recover_data_files(d.con);
  std::string why;
  std::vector<Unit> db = read_database(d, why);
  if (!why.empty()) {
    std::fprintf(stderr, "crash_driver: %s\n", why.c_str());
    std::exit(2);
  }
  long next_serial = 1;
  for (const Unit& u : db) next_serial = std::max(next_serial, u.serial + 1);
  next_serial += 1000000L * seed;  // serials of interrupted adds are never reused
  std::mt19937 rng(seed);
  RENTREC current;
  for (;;) {
    unsigned pick = rng() % 10;
    long size = static_cast<long>(db.size());
    if (size == 0 || (pick < 4 && size < records::kMaxRecords)) {
      Unit u{next_serial++, 0};
      append_log("A " + std::to_string(u.serial) + "\n");
      if (!records::add_record(d.con, make_record(u))) std::exit(2);
      db.push_back(u);
    } else if (pick == 9 && size < records::kMaxRecords) {
      Unit u{next_serial++, 0};
      long pos = 1 + static_cast<long>(rng() % static_cast<unsigned>(size + 1));
      append_log("N " + std::to_string(pos) + " " + std::to_string(u.serial) + "\n");
      if (!records::INSREC(d.con, make_record(u), static_cast<int>(pos))) std::exit(2);
      db.insert(db.begin() + (pos - 1), u);
    } else if (pick < 7) {
      long pos = 1 + static_cast<long>(rng() % static_cast<unsigned>(size));
      append_log("D " + std::to_string(pos) + " " + std::to_string(db[static_cast<size_t>(pos - 1)].serial) + "\n");
      records::DELREC(d.con, current, static_cast<int>(pos));
      db.erase(db.begin() + (pos - 1));
    } else {
      long pos = 1 + static_cast<long>(rng() % static_cast<unsigned>(size));
      Unit u = db[static_cast<size_t>(pos - 1)];
      u.version += 1;
      append_log("C " + std::to_string(pos) + " " + std::to_string(u.serial) + " " + std::to_string(u.version) + "\n");
      d.con.name_handler(console::Handler::kMissingDataFile);
      records::WRITEREC(d.con, make_record(u), static_cast<int>(pos));
      db[static_cast<size_t>(pos - 1)] = u;
    }
    append_log("K\n");
  }
}

int check() {
  Disk d;
  take_books(d);
  records::recover_data_files(d.con);
  for (const char* journal : records::journal::kJournalNames) {
    if (d.fs.stat(journal).exists) {
      std::printf("damaged: %s left after recovery\n", journal);
      return 1;
    }
  }
  std::vector<Unit> before;
  std::optional<Intent> pending;
  if (!replay(before, pending)) {
    std::printf("damaged: the log cannot be replayed\n");
    return 1;
  }
  std::string why;
  std::vector<Unit> now;
  try {
    now = read_database(d, why);
  } catch (const console::Failure& f) {
    why = std::string("the database cannot be read: ") + f.what();
  }
  if (!why.empty()) {
    std::printf("damaged: %s\n", why.c_str());
    return 1;
  }
  if (!pending) {
    if (now == before) {
      std::printf("ok: between operations\n");
      return 0;
    }
  } else {
    std::vector<Unit> after = before;
    apply_intent(after, *pending);
    if (now == after) {
      append_log("K\n");
      std::printf("ok: interrupted %c, finished\n", pending->op);
      return 0;
    }
    if (now == before) {
      append_log("X\n");
      std::printf("ok: interrupted %c, not done\n", pending->op);
      return 0;
    }
  }
  std::printf("damaged: %zu records where the log has %zu%s\n", now.size(), before.size(),
              pending ? " before its last operation" : "");
  return 1;
}

int cost() {
  Disk d;
  take_books(d);
  int16_t count = 0;
  records::READCOUNT(d.con, count);
  const auto start = std::chrono::steady_clock::now();
  const long syncs = d.fs.fsyncs, dir_syncs = d.fs.dir_syncs;
  const int64_t written = d.fs.bytes_written;
  RENTREC current;
  records::DELREC(d.con, current, 1);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  int64_t journal = 0;
  for (const char* name : records::journal::kJournalNames) journal = std::max(journal, d.fs.write_end[name]);
  for (const char* name : records::journal::kScratchNames) journal = std::max(journal, d.fs.write_end[name]);
  std::printf("delete of record 1 of %d: %.0f ms, %ld file syncs, %ld folder syncs, %lld bytes written, largest journal %lld bytes\n",
              count, ms, d.fs.fsyncs - syncs, d.fs.dir_syncs - dir_syncs,
              static_cast<long long>(d.fs.bytes_written - written), static_cast<long long>(journal));
  return 0;
}

int usage() {
  std::fputs("usage: crash_driver init DIR N | run DIR SEED | check DIR | cost DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string mode = argv[1];
  if (::chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  try {
    if (mode == "init" && argc == 4) return init(std::atol(argv[3]));
    if (mode == "run" && argc == 4) run(static_cast<unsigned>(std::atol(argv[3])));
    if (mode == "check" && argc == 3) return check();
    if (mode == "cost" && argc == 3) return cost();
  } catch (const console::Failure& f) {
    std::fprintf(stderr, "crash_driver: %s (%s)\n", f.what(), f.detail.c_str());
    return 2;
  }
  return usage();
}
