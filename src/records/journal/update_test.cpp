// The writer of one update: every write under a fault at every file call,
// the scratch names, the journal's permission bits, the old scheme's files,
// and the books on the real disk keeping their identity.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/disk/posix_fs.h"
#include "support/records_rig.h"
#include "support/temp_folder.h"

namespace records {
namespace {

using namespace records::testing;
using testing_support::TempFolder;

// The erase's copies: each data file kept, by its name, and how many copies of it.
Files copies_of(const pc::MemoryFileSystem& fs, int& copies) {
  Files out;
  copies = 0;
  for (const auto& name : fs.names())
    if (name.rfind(std::string(kErasedRoot) + "/", 0) == 0) {
      out[name.substr(name.rfind('/') + 1)] = fs.contents(name);
      ++copies;
    }
  return out;
}

TEST(Journal, FaultMatrixLeavesTheBooksAsBeforeOrAsAfter) {
  enum Fault { kEio, kEnospc, kShortWrite, kKilled, kPowerCut, kPowerCutTornWrite };
  struct {
    Fault fault;
    const char* name;
  } faults[] = {
      {kEio, "EIO"},           {kEnospc, "ENOSPC"},     {kShortWrite, "a short write"},
      {kKilled, "killed"},     {kPowerCut, "power cut"}, {kPowerCutTornWrite, "power cut, last write torn"},
  };
  long runs = 0, longest = 0, told_failed = 0;
  for (const auto& op : kOperations) {
    const auto [before, after] = baseline(op);
    ASSERT_NE(before, after) << op.name;
    for (const auto& f : faults) {
      // Call n of the operation meets the fault, for n = 1, 2, ... until it runs to the end without meeting it.
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(op.name) + ", " + f.name + " at file call " + std::to_string(n));
        pc::MemoryFileSystem fs;
        fixture(fs);
        Rig rig(fs);
        const long start = fs.operations();
        switch (f.fault) {
          case kEio: fs.fail_at(n, EIO); break;
          case kEnospc: fs.fail_at(n, ENOSPC); break;
          case kShortWrite: fs.short_write_at(n); break;
          default: fs.fail_from(n, EIO); break;  // the program does nothing more from call n on
        }
        const bool failed = failed_run(op, rig);
        const bool met = fs.operations() - start >= n;
        switch (f.fault) {
          case kKilled: fs.clear_faults(); break;
          case kPowerCut: fs.power_cut(true); break;
          case kPowerCutTornWrite: fs.power_cut(true, true); break;
          default:
            fs.clear_faults();
            EXPECT_EQ(fs.open_count(), 0u) << "a file left open";
            break;
        }
        // The next start.
        Rig next(fs);
        recover_data_files(next.con);
        const Files now = books_of(fs);
        ++runs;
        told_failed += failed;
        if (failed) {
          EXPECT_TRUE(now == before || now == after) << describe(now);
        } else {
          EXPECT_EQ(now, after) << "told it succeeded: " << describe(now);
        }
        // Books that were erased have their copy, whole, whatever came after.
        int copies = 0;
        const Files kept = copies_of(fs, copies);
        if (std::string(op.name) == "erase, keeping a copy" && now == after && now != before) {
          EXPECT_EQ(copies, 2);
          EXPECT_EQ(kept, before) << "the copy is not the books as they were";
        }
        if (!met) {
          EXPECT_FALSE(failed) << "a failure without a fault";
          longest = std::max(longest, n - 1);
          break;
        }
      }
    }
  }
  std::cout << "fault matrix: " << std::size(kOperations) << " operations x " << std::size(faults)
            << " faults x every file call (up to " << longest << "): " << runs << " runs, " << told_failed
            << " told the user they failed\n";
  RecordProperty("runs", static_cast<int>(runs));
}

// A journal is written under its scratch name and renamed into place: what
// a crash leaves at a scratch name (nothing yet, or bytes of ours) is the
// program's own and goes; a file of someone else's there stops the update
// and is left, as one at a journal's name is.
TEST(Journal, TheScratchNamesAreTheProgramsOwn) {
  struct Case {
    const char* label;
    std::string bytes;
    bool ours;
  } cases[] = {
      {"empty, as a crash right after it was made leaves it", "", true},
      {"the start of a journal", "PROPLEXJ\x03\0\0\0", true},
      {"someone's notes", "my notes\n", false},
  };
  for (const char* scratch : journal::kScratchNames) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(scratch) + ": " + c.label);
      pc::MemoryFileSystem fs;
      fixture(fs);
      fs.put(scratch, c.bytes);
      Rig rig(fs);
      recover_data_files(rig.con);
      EXPECT_EQ(fs.has(scratch), !c.ours);
      EXPECT_EQ(journal::refusal(fs).why, c.ours ? journal::Refusal::kNone : journal::Refusal::kForeign);
      // A delete of two records a segment writes both scratch names; someone's file stops it before it begins.
      RENTREC current;
      bool failed = false;
      try {
        DELREC(rig.con, current, 1, 2);
      } catch (const Failure& f) {
        failed = true;
        EXPECT_EQ(f.err, EEXIST);
        EXPECT_EQ(f.detail, scratch);
      }
      EXPECT_EQ(failed, !c.ours);
      if (!c.ours) {
        EXPECT_EQ(fs.contents(scratch), c.bytes);
      }
      EXPECT_FALSE(journal_left(fs));
      EXPECT_EQ(names_in(fs.contents(kRentFile)), c.ours ? "U2 U3 U4 U5 U6 U7 Z Z" : "U1 U2 U3 U4 U5 U6 U7 Z");
    }
  }
}

// The journal holds bytes of the books, so it is no more open to others than they are.
TEST(Journal, TheJournalIsNoMoreReadableThanTheBooks) {
  struct Case {
    unsigned rent, count, want;
  } cases[] = {{0600, 0644, 0600}, {0640, 0640, 0640}, {0644, 0604, 0604}, {0666, 0666, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rent) + " " + std::to_string(c.count));
    pc::MemoryFileSystem fs;
    fixture(fs);
    fs.set_perms(kRentFile, c.rent);
    fs.set_perms(kCountFile, c.count);
    cut_short(fs, kOperations[0].run);
    ASSERT_TRUE(fs.has(kJournal1));
    EXPECT_EQ(fs.stat(kJournal1).perms, c.want);
  }
}

// The files of the old way of writing (a copy renamed into place) are
// nobody's business now: never renamed over the books, never removed.
TEST(Journal, TheOldSchemesFilesAreLeftAlone) {
  const Files theirs = {{"PXMAXREC.NEW", " 1 \r\n"}, {"PXMAXREC.TMP", "hello world"}, {"RENT.NEW", "notes"}};
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Files want = baseline(op).after;
    want.insert(theirs.begin(), theirs.end());
    pc::MemoryFileSystem fs;
    fixture(fs);
    for (const auto& [name, bytes] : theirs) fs.put(name, bytes);
    Rig rig(fs);
    recover_data_files(rig.con);
    EXPECT_FALSE(failed_run(op, rig));
    recover_data_files(rig.con);
    EXPECT_EQ(books_of(fs), want);
  }
}

mode_t mode_of(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 0777;
}

// Another copy of the program, in a child process, holding the books of the
// working folder until it is killed.
struct OtherCopy {
  pid_t pid = -1;
  bool holds = false;
  OtherCopy() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      host::PosixFileSystem disk;
      std::string holder;
      char held = disk.lock(kLockFile, holder) >= 0 ? 'y' : 'n';
      if (::write(pipe_fds[1], &held, 1) != 1 || held != 'y') _exit(1);
      for (;;) pause();
    }
    ::close(pipe_fds[1]);
    char held = 'n';
    holds = ::read(pipe_fds[0], &held, 1) == 1 && held == 'y';
    ::close(pipe_fds[0]);
  }
  void kill_it() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OtherCopy() { kill_it(); }
};

// What a case of the books on the real disk sets up beside them.
struct Env {
  std::unique_ptr<OtherCopy> other;
};
struct DiskCase {
  const char* label;
  std::function<void(Env&)> setup;  // after the books are written
  bool held_elsewhere;               // the first try to take the books is refused
  bool refused;                      // the operation fails and changes nothing
  std::function<void()> check;       // after the operation
  Files theirs;                      // files that must be left byte for byte
};

// The books through symlinks, modes, hard links and files that are not ours.
std::vector<DiskCase> disk_cases() {
  auto symlinked = [](Env&) {
    fsys::create_directory("store");
    for (const char* name : {kRentFile, kCountFile}) {
      fsys::rename(name, fsys::path("store") / name);
      fsys::create_symlink(fsys::path("store") / name, name);
    }
  };
  auto modes = [](mode_t mode) {
    return [mode](Env&) {
      for (const char* name : {kRentFile, kCountFile}) ::chmod(name, mode);
    };
  };
  auto modes_kept = [](mode_t mode) {
    return [mode] {
      for (const char* name : {kRentFile, kCountFile}) EXPECT_EQ(mode_of(name), mode) << name;
    };
  };
  return {
      {"symlinked books", symlinked, false, false,
       [] {
         for (const char* name : {kRentFile, kCountFile}) {
           SCOPED_TRACE(name);
           EXPECT_TRUE(fsys::is_symlink(name));
           EXPECT_EQ(fsys::read_symlink(name), fsys::path("store") / name);
         }
         EXPECT_EQ(std::distance(fsys::directory_iterator("store"), {}), 2);
       },
       {}},
      {"mode 600", modes(0600), false, false, modes_kept(0600), {}},
      {"mode 640", modes(0640), false, false, modes_kept(0640), {}},
      {"hard links",
       [](Env&) {
         fsys::create_hard_link(kRentFile, "RENT.LNK");
         fsys::create_hard_link(kCountFile, "PXMAXREC.LNK");
       },
       false, false,
       [] {
         EXPECT_EQ(read_file("RENT.LNK"), read_file(kRentFile));
         EXPECT_EQ(read_file("PXMAXREC.LNK"), read_file(kCountFile));
         EXPECT_EQ(fsys::hard_link_count(kRentFile), 2u);
         EXPECT_EQ(fsys::hard_link_count(kCountFile), 2u);
       },
       {}},
      {"someone's file at the journal's first name", [](Env&) {}, false, true, [] {}, {{kJournal1, "my notes\n"}}},
      {"someone's file at the journal's second name", [](Env&) {}, false, true, [] {},
       {{kJournal2, std::string("PROPLEXJ\x09\0\0\0", 12)}}},
      {"the old scheme's files", [](Env&) {}, false, false, [] {},
       {{"PXMAXREC.NEW", " 1 \r\n"}, {"PXMAXREC.TMP", "hello world"}, {"RENT.NEW", "notes"}}},
      {"another copy holds the books until killed", [](Env& env) { env.other = std::make_unique<OtherCopy>(); },
       true, false, [] {}, {}},
  };
}

// The books on the real disk, each case under every operation that writes.
TEST(PosixDisk, TheBooksKeepTheirIdentityAndOthersFilesAreLeftAlone) {
  for (const DiskCase& c : disk_cases()) {
    for (const auto& op : kOperations) {
      SCOPED_TRACE(std::string(c.label) + ", " + op.name);
      const auto [before, after] = baseline(op);
      TempFolder folder(022);
      for (const auto& [name, bytes] : before) write_file(name, bytes);
      Env env;
      c.setup(env);
      for (const auto& [name, bytes] : c.theirs) write_file(name, bytes);

      host::PosixFileSystem disk;
      std::string holder;
      int lock = disk.lock(kLockFile, holder);
      if (c.held_elsewhere) {
        ASSERT_TRUE(env.other && env.other->holds);
        EXPECT_EQ(lock, -EWOULDBLOCK);
        EXPECT_NE(holder.find("process " + std::to_string(env.other->pid) + " of "), std::string::npos) << holder;
        env.other->kill_it();
        lock = disk.lock(kLockFile, holder);
      }
      ASSERT_GE(lock, 0) << "the books not taken";
      Rig rig(disk);
      recover_data_files(rig.con);
      const bool failed = failed_run(op, rig);
      EXPECT_EQ(failed, c.refused);
      const Files& want = c.refused ? before : after;
      for (const char* name : {kRentFile, kCountFile}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(name), want.at(name));
      }
      for (const auto& [name, bytes] : c.theirs) EXPECT_EQ(read_file(name), bytes) << name;
      if (!c.refused) {
        EXPECT_FALSE(fsys::exists(kJournal1));
        EXPECT_FALSE(fsys::exists(kJournal2));
      }
      c.check();
    }
  }
}

// Files made by the program take the user's umask.
TEST(PosixDisk, NewFilesTakeTheUmask) {
  TempFolder folder(027);
  host::PosixFileSystem disk;
  Rig rig(disk);
  rig.keys.type("Y").enter();
  erase_files(rig.con);
  EXPECT_TRUE(add_record(rig.con, unit(1)));
  EXPECT_TRUE(add_record(rig.con, unit(2)));
  RENTREC current;
  DELREC(rig.con, current, 1);
  for (const char* name : {kRentFile, kCountFile}) EXPECT_EQ(mode_of(name), 0640u) << name;
  std::set<std::string> left;
  for (const auto& e : fsys::directory_iterator(folder.path)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{kCountFile, kRentFile}));
  EXPECT_EQ(fsys::file_size(kRentFile), 802u);
}

// As root, the real-disk tests run again as an ordinary user (uid 65534), for
// whom modes and ownership are not waved through.
TEST(PosixDisk, AsAnOrdinaryUser) {
  if (std::getenv("PROPLEX_TEST_ORDINARY_USER")) {
    EXPECT_EQ(geteuid(), 65534u);
    GTEST_SKIP() << "this is the ordinary user's run";
  }
  if (geteuid() != 0) GTEST_SKIP() << "not root: the tests above already ran as an ordinary user";
  const char* setpriv = nullptr;
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(path, X_OK) == 0) setpriv = path;
  if (!setpriv) GTEST_SKIP() << "setpriv is not installed: cannot run as uid 65534";
  std::error_code ec;
  const std::string self = fsys::read_symlink("/proc/self/exe", ec).string();
  if (ec) GTEST_SKIP() << "cannot find this test program: " << ec.message();
  TempFolder tmp(022);
  if (::chown(tmp.path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to uid 65534";
  // Its report goes to a file, shown when it fails: its own lines would read as this test's.
  const std::string log = (tmp.path / "run.log").string();
  pid_t pid = fork();
  if (pid == 0) {
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    setenv("PROPLEX_TEST_ORDINARY_USER", "1", 1);
    setenv("TMPDIR", tmp.path.c_str(), 1);
    execl(setpriv, setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", self.c_str(),
          "--gtest_filter=PosixDisk.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
    GTEST_SKIP() << "uid 65534 cannot run " << self << " (status " << WEXITSTATUS(status) << ")";
  // Quoted so that its skip lines do not mark this test skipped.
  std::string report = read_file(log);
  for (size_t at; (at = report.find("[  SKIPPED ]")) != std::string::npos;) report.replace(at, 12, "(skipped)");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the real-disk tests failed as uid 65534:\n" << report;
  EXPECT_NE(report.find("[  PASSED  ] 2 tests."), std::string::npos) << report;
}

}  // namespace
}  // namespace records
