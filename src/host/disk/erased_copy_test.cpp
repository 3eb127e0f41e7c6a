// The erase's copies on the real disk, in a temporary folder: what is kept,
// where, a second copy in the same second, and a copy that cannot be made;
// on the memory disk, a copy stopped at each of its calls, and what a start
// clears away of it.
#include "host/disk/erased_copy.h"
#include "host/disk/posix_fs.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "support/host_rig.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct ErasedCopy : ::testing::Test {
  void SetUp() override {
    char tmpl[] = "/tmp/proplex-erased.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    top = tmpl;
    books = top / "books";
    fs::create_directories(books);
    disk = std::make_unique<PosixFileSystem>(books.string());
  }
  void TearDown() override {
    disk.reset();
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(top);
  }
  std::unique_ptr<PosixFileSystem> disk;  // bound to the books' folder
  fs::path top, books;
  const std::time_t noon = 1714564800;  // a fixed moment
};

TEST_F(ErasedCopy, KeepsBothFilesInADatedPrivateFolder) {
  spit(books / "RENT.XD", std::string(802, 'r'));
  spit(books / "PXMAXREC.XD", " 2 \r\n");
  const fs::path root = top / "share/proplex/erased";
  std::string kept, why;
  EXPECT_TRUE(keep_erased_copy(*disk, root, noon, kept, why)) << why;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(fs::path(kept).parent_path(), root);
  EXPECT_EQ(fs::path(kept).filename().string().size(), std::string("2024-05-01-120000").size());
  EXPECT_EQ(slurp(fs::path(kept) / "RENT.XD"), std::string(802, 'r'));
  EXPECT_EQ(slurp(fs::path(kept) / "PXMAXREC.XD"), " 2 \r\n");
  struct stat st;
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((fs::path(kept) / "RENT.XD").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The books themselves are untouched.
  EXPECT_EQ(slurp(books / "RENT.XD"), std::string(802, 'r'));

  std::string second;
  EXPECT_TRUE(keep_erased_copy(*disk, root, noon, second, why)) << why;
  EXPECT_EQ(second, kept + "-2");
  EXPECT_EQ(slurp(fs::path(second) / "PXMAXREC.XD"), " 2 \r\n");
}

TEST_F(ErasedCopy, KeepsWhatThereIs) {
  struct Case {
    const char* label;
    bool rent, count;
  };
  for (const Case& c : {Case{"only the records", true, false}, Case{"only the count", false, true},
                        Case{"neither: nothing is kept", false, false}}) {
    SCOPED_TRACE(c.label);
    fs::remove(books / "RENT.XD");
    fs::remove(books / "PXMAXREC.XD");
    if (c.rent) spit(books / "RENT.XD", "x");
    if (c.count) spit(books / "PXMAXREC.XD", " 0 \r\n");
    std::string kept, why;
    EXPECT_TRUE(keep_erased_copy(*disk, top / c.label, noon, kept, why)) << why;
    if (!c.rent && !c.count) {
      EXPECT_EQ(kept, "");
      EXPECT_FALSE(fs::exists(top / c.label));
      continue;
    }
    EXPECT_EQ(fs::exists(fs::path(kept) / "RENT.XD"), c.rent);
    EXPECT_EQ(fs::exists(fs::path(kept) / "PXMAXREC.XD"), c.count);
  }
}

TEST_F(ErasedCopy, SaysWhyWhenNoCopyCanBeMade) {
  spit(books / "RENT.XD", "x");
  spit(books / "PXMAXREC.XD", " 1 \r\n");
  std::string kept = "stale";
  // The folder for the copies is a file.
  spit(top / "afile", "");
  std::string why;
  EXPECT_FALSE(keep_erased_copy(*disk, top / "afile/erased", noon, kept, why));
  EXPECT_NE(why.find("afile"), std::string::npos) << why;
  EXPECT_EQ(kept, "");

  // A file that cannot be read: the copy half made is taken away again.
  fs::remove(books / "RENT.XD");
  fs::create_directories(books / "RENT.XD");
  why.clear();
  EXPECT_FALSE(keep_erased_copy(*disk, top / "half", noon, kept, why));
  EXPECT_NE(why.find("Is a directory"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(top / "half"));
}

// Root may write into any folder, so as root the copy is tried by a child
// that has become the unprivileged user 65534.
TEST_F(ErasedCopy, SaysWhyWhenTheFolderMayNotBeWritten) {
  spit(books / "RENT.XD", "x");
  fs::create_directories(top / "ro");
  const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(top / "ro", read_only);
  if (::geteuid() == 0) {
    fs::permissions(top, read_only);
    fs::permissions(books, read_only);
    fs::permissions(books / "RENT.XD", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string why = testing_support::as_ordinary_user([&]() -> std::string {
    std::string kept, said;
    if (keep_erased_copy(*disk, top / "ro/erased", noon, kept, said)) return "the copy was kept";
    return said;
  });
  EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(top / "ro/erased"));
  fs::permissions(top / "ro", fs::perms::owner_all);
  fs::permissions(top, fs::perms::owner_all);
  fs::permissions(books, fs::perms::owner_all);
}

// A link planted at the year's scratch name never leads the copy, or the
// clearing away of an old one, into the folder it points at.
TEST_F(ErasedCopy, TheYearsCopyNeverFollowsALinkAtItsScratchName) {
  const fs::path other = top / "other";
  fs::create_directories(other);
  spit(other / "RENT.XD", "THEIR UNITS");
  spit(other / "PXMAXREC.XD", " 1 \r\n");
  spit(books / "RENT.XD", "OUR UNITS");
  spit(books / "PXMAXREC.XD", " 2 \r\n");
  fs::create_directory_symlink(other, books / ".2026.closing");
  std::string why;
  EXPECT_FALSE(keep_year_copy(disk->folder(), "2026", why));
  EXPECT_NE(why.find(".2026.closing"), std::string::npos) << why;
  EXPECT_EQ(slurp(other / "RENT.XD"), "THEIR UNITS");
  EXPECT_EQ(slurp(other / "PXMAXREC.XD"), " 1 \r\n");
  EXPECT_TRUE(fs::is_symlink(books / ".2026.closing"));
  EXPECT_FALSE(fs::exists(books / "2026"));
  // Once the link is gone the copy is made, whole and read-only.
  fs::remove(books / ".2026.closing");
  ASSERT_TRUE(keep_year_copy(disk->folder(), "2026", why)) << why;
  EXPECT_EQ(slurp(books / "2026" / "RENT.XD"), "OUR UNITS");
  EXPECT_EQ(slurp(books / "2026" / "PXMAXREC.XD"), " 2 \r\n");
  EXPECT_EQ(fs::status(books / "2026").permissions() & fs::perms::all, fs::perms(0555));
}

// What the year's copy is made of is shown as it is written, piece by
// piece and file by file, so the close knows the copy without reading it.
TEST_F(ErasedCopy, TheYearsCopyShowsEachFileAsItIsWritten) {
  std::string rent(200001, '\0');
  for (size_t i = 0; i < rent.size(); ++i) rent[i] = static_cast<char>(i * 131 + i / 977);
  const struct {
    const char* label;
    bool with_count;
  } cases[] = {{"both files", true}, {"RENT.XD alone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(books / "2026");
    fs::remove(books / "PXMAXREC.XD");
    spit(books / "RENT.XD", rent);
    if (c.with_count) spit(books / "PXMAXREC.XD", " 7 \r\n");
    std::vector<std::string> order;
    std::map<std::string, std::string> shown;
    int pieces = 0;
    std::string why;
    ASSERT_TRUE(keep_year_copy(disk->folder(), "2026", why, [&](const std::string& name, const char* bytes, size_t n) {
      if (order.empty() || order.back() != name) order.push_back(name);
      shown[name].append(bytes, n);
      pieces += name == "RENT.XD";
    })) << why;
    const std::vector<std::string> want =
        c.with_count ? std::vector<std::string>{"RENT.XD", "PXMAXREC.XD"} : std::vector<std::string>{"RENT.XD"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(shown["RENT.XD"], rent);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(slurp(books / "2026" / "RENT.XD"), rent);
    EXPECT_EQ(shown["PXMAXREC.XD"], c.with_count ? " 7 \r\n" : "");
    fs::permissions(books / "2026", fs::perms::owner_all, fs::perm_options::add);
  }
}

// What the close adds to the year's copy goes in before the folder takes
// its year's name: the folder is the copy with all of it, or not there; a
// folder left by a copy cut short goes first with every file in it.
TEST_F(ErasedCopy, TheYearsCopyHoldsWhatIsAddedOrIsNotThere) {
  spit(books / "RENT.XD", "OUR UNITS");
  spit(books / "PXMAXREC.XD", " 1 \r\n");
  // A copy cut short: its data files, a report half made, a scratch file.
  fs::create_directory(books / ".2026.closing");
  spit(books / ".2026.closing" / "RENT.XD", "OUR UN");
  spit(books / ".2026.closing" / "entries-report-2026.pdf", "%PDF-1.5 half");
  spit(books / ".2026.closing" / "notes", "x");
  const struct {
    const char* label;
    bool fills;
  } cases[] = {{"the addition fails", false}, {"the addition is made", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> seen;  // the copy's files as the addition finds them
    std::string why;
    const bool kept = keep_year_copy(disk->folder(), "2026", why, {}, [&](int into, std::string& failed) {
      for (const auto& e : fs::directory_iterator(books / ".2026.closing")) seen.push_back(e.path().filename());
      std::sort(seen.begin(), seen.end());
      if (!c.fills) {
        failed = "the paper: No space left on device";
        return false;
      }
      const int fd = ::openat(into, "books-2026.csv", O_WRONLY | O_CREAT | O_EXCL, 0444);
      const bool ok = fd >= 0 && ::write(fd, "UNIT NAME\r\n", 11) == 11;
      if (fd >= 0) ::close(fd);
      return ok;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"PXMAXREC.XD", "RENT.XD"}));
    EXPECT_EQ(kept, c.fills) << why;
    EXPECT_FALSE(fs::exists(books / ".2026.closing"));
    if (!c.fills) {
      EXPECT_EQ(why, "the paper: No space left on device");
      EXPECT_FALSE(fs::exists(books / "2026"));
      continue;
    }
    EXPECT_EQ(slurp(books / "2026" / "RENT.XD"), "OUR UNITS");
    EXPECT_EQ(slurp(books / "2026" / "books-2026.csv"), "UNIT NAME\r\n");
    EXPECT_EQ(fs::status(books / "2026").permissions() & fs::perms::all, fs::perms(0555));
  }
}

TEST(DataHome, FollowsTheXdgRule) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/data", "/home/lee", "/data/proplex"},
      {nullptr, "/home/lee", "/home/lee/.local/share/proplex"},
      {"", "/home/lee", "/home/lee/.local/share/proplex"},
      {"relative/share", "/home/lee", "/home/lee/.local/share/proplex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1);
    else ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(data_home(), c.want);
  }
  if (old_xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

// ---- A copy stopped at each of its calls, on the memory disk ----

const std::string kRoot = "/home/ann/.local/share/proplex/erased";
const std::string kRecords(3 * 401, 'r'), kCount = " 3 \r\n";

pc::MemoryFileSystem books_to_erase() {
  pc::MemoryFileSystem disk;
  disk.put("RENT.XD", kRecords);
  disk.put("PXMAXREC.XD", kCount);
  return disk;
}

// The folder of the copies and the folders on the way to it, there already.
void make_root(pc::MemoryFileSystem& disk) {
  for (const std::string& f : std::vector<std::string>{"/home", "/home/ann", "/home/ann/.local", "/home/ann/.local/share",
                                                       "/home/ann/.local/share/proplex", kRoot})
    disk.make_dir(f);
}

// The folders under root, the partial ones and the dated ones apart.
struct Under {
  std::vector<std::string> partial, dated;
};
Under folders_under(pc::MemoryFileSystem& disk, const std::string& root) {
  Under u;
  std::vector<std::string> names;
  if (disk.list_folder(root, names) != 0) return u;
  for (const std::string& n : names) (n[0] == '.' ? u.partial : u.dated).push_back(root + "/" + n);
  return u;
}

// The copy meets a fault at its n-th call, for every n until it runs
// through. Killed there (it does nothing more, not even take the half copy
// away): a dated folder is never there but whole, and what the next start
// finds partial it removes and tells, leaving the books alone. A call that
// fails (a full or failing disk) and the copy stops: nothing is left, dated
// or partial, and it says why.
TEST(ErasedCopyKilled, ADatedFolderIsWholeOrNotThereAtAnyCall) {
  struct Fault {
    const char* label;
    bool killed;
  } faults[] = {{"killed", true}, {"a failed call", false}};
  for (const Fault& f : faults) {
    long n = 1, dated_seen = 0, partial_seen = 0;
    for (;; ++n) {
      SCOPED_TRACE(std::string(f.label) + " at call " + std::to_string(n));
      pc::MemoryFileSystem disk = books_to_erase();
      const long start = disk.operations();
      if (f.killed) disk.fail_from(n, EIO);
      else disk.fail_at(n, ENOSPC);
      std::string kept, why;
      const bool ok = keep_erased_copy(disk, kRoot, 1714564800, kept, why);
      const bool met = disk.operations() - start >= n;
      disk.clear_faults();
      const Under left = folders_under(disk, kRoot);
      for (const std::string& dated : left.dated) {
        EXPECT_EQ(disk.contents(dated + "/RENT.XD"), kRecords) << dated;
        EXPECT_EQ(disk.contents(dated + "/PXMAXREC.XD"), kCount) << dated;
      }
      dated_seen += !left.dated.empty();
      partial_seen += !left.partial.empty();
      if (!met || (ok && !f.killed)) {
        // Run through, or past a failure it does without (the lock of the copies).
        EXPECT_TRUE(ok) << why;
        EXPECT_EQ(left.dated, std::vector<std::string>{kept});
        if (!met) break;
        continue;
      }
      if (!f.killed) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(kept, "");
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(left.dated.empty());
        EXPECT_TRUE(left.partial.empty());
      }
      // The next start.
      const PartialCopies found = clear_partial_copies(disk, kRoot);
      EXPECT_EQ(found.removed, left.partial);
      EXPECT_TRUE(found.left.empty());
      EXPECT_TRUE(folders_under(disk, kRoot).partial.empty());
      EXPECT_EQ(folders_under(disk, kRoot).dated, left.dated);
      EXPECT_EQ(disk.contents("RENT.XD"), kRecords);
    }
    // Faults fell before the copy was whole and, for a kill, after it was renamed.
    EXPECT_GT(n, 10);
    if (f.killed) {
      EXPECT_GT(partial_seen, 0);
      EXPECT_GT(dated_seen, 1);
    }
  }
}

// What a start clears: only the folders named as partial copies, only when
// no copy is being made (another copy of the program holds the root's lock),
// and one it cannot empty is named with why.
TEST(ErasedCopyKilled, AStartClearsOnlyPartialCopiesNoOneIsMaking) {
  auto disk_with_copies = [] {
    pc::MemoryFileSystem disk;
    make_root(disk);
    for (const char* name : {".2024-05-01-120000.partial", ".2024-05-01-120000-2.partial", "2024-04-01-090000",
                             ".hidden"}) {
      disk.make_dir(kRoot + "/" + name);
      disk.put(kRoot + "/" + name + "/RENT.XD", "half");
    }
    return disk;
  };
  {
    SCOPED_TRACE("no copy under way");
    pc::MemoryFileSystem disk = disk_with_copies();
    disk.put(kRoot + "/.2024-05-01-120000-2.partial/NOTES.TXT", "someone's");
    const PartialCopies found = clear_partial_copies(disk, kRoot);
    EXPECT_EQ(found.removed, std::vector<std::string>{kRoot + "/.2024-05-01-120000.partial"});
    ASSERT_EQ(found.left.size(), 1u);
    EXPECT_EQ(found.left[0].first, kRoot + "/.2024-05-01-120000-2.partial");
    EXPECT_EQ(found.left[0].second, std::strerror(ENOTEMPTY));
    EXPECT_EQ(disk.contents(kRoot + "/.2024-05-01-120000-2.partial/NOTES.TXT"), "someone's");
    EXPECT_EQ(disk.contents(kRoot + "/2024-04-01-090000/RENT.XD"), "half");
    EXPECT_EQ(disk.contents(kRoot + "/.hidden/RENT.XD"), "half");
  }
  {
    SCOPED_TRACE("another copy keeping one");
    pc::MemoryFileSystem disk = disk_with_copies();
    const int copier = disk.lock_folder(kRoot, true);
    ASSERT_GE(copier, 0);
    const PartialCopies found = clear_partial_copies(disk, kRoot);
    EXPECT_TRUE(found.removed.empty());
    EXPECT_TRUE(found.left.empty());
    EXPECT_EQ(folders_under(disk, kRoot).partial.size(), 3u);
  }
  {
    SCOPED_TRACE("a start clearing them while an erase would keep a copy");
    pc::MemoryFileSystem disk = books_to_erase();
    make_root(disk);
    const int clearing = disk.lock_folder(kRoot, false);
    ASSERT_GE(clearing, 0);
    std::string kept, why;
    EXPECT_FALSE(keep_erased_copy(disk, kRoot, 1714564800, kept, why));
    EXPECT_EQ(why, kRoot + ": another copy of the program is clearing copies away there");
    EXPECT_TRUE(folders_under(disk, kRoot).partial.empty() && folders_under(disk, kRoot).dated.empty());
    disk.unlock_folder(clearing);
    EXPECT_TRUE(keep_erased_copy(disk, kRoot, 1714564800, kept, why)) << why;
  }
  {
    SCOPED_TRACE("no folder of copies yet");
    pc::MemoryFileSystem disk;
    const PartialCopies found = clear_partial_copies(disk, kRoot);
    EXPECT_TRUE(found.removed.empty() && found.left.empty());
  }
}

// The new folders on the way to the copies are each synced into the one
// above them as they are made, so that a power cut keeps the way there.
TEST(ErasedCopyKilled, EachNewFolderOnTheWayIsSyncedIntoItsParent) {
  pc::MemoryFileSystem memory = books_to_erase();
  pc::CountingFileSystem disk(memory);
  std::string kept, why;
  ASSERT_TRUE(keep_erased_copy(disk, kRoot, 1714564800, kept, why)) << why;
  // Six new folders on the way, the copy's folder, and the root after the rename.
  EXPECT_EQ(disk.dir_syncs, 6 + 1 + 1);
  EXPECT_EQ(disk.fsyncs, 2);
  std::string again;
  ASSERT_TRUE(keep_erased_copy(disk, kRoot, 1714564800, again, why)) << why;
  EXPECT_EQ(disk.dir_syncs, 8 + 2);
  EXPECT_EQ(again, kept + "-2");
}

}  // namespace
}  // namespace host
