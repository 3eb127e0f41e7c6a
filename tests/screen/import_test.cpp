// The import's dry run on the real disk: the books read through the POSIX
// disk beside the file brought in, and nothing of the folder changed by it,
// with or without the lock file of a copy that has run there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "app/import.h"
#include "host/disk/posix_fs.h"
#include "records/records.h"
#include "support/books.h"
#include "support/csv_files.h"
#include "support/temp_folder.h"

namespace {

using testing_support::named_unit;

struct Entry {
  std::string name, bytes;
  ino_t inode;
  int64_t mtime_ns;
  bool operator==(const Entry&) const = default;
};

// Every file of the folder with its bytes, inode and time of change.
std::vector<Entry> folder_state(const std::filesystem::path& folder) {
  std::vector<Entry> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    EXPECT_EQ(::stat(e.path().c_str(), &st), 0);
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.push_back({e.path().filename().string(), bytes, st.st_ino,
                   int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

void put_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

TEST(ImportOnTheRealDisk, ADryRunReadsTheBooksAndChangesNothing) {
  records::RENTREC oak = named_unit("OAK");
  oak.ADVERTISING() = 30;
  records::RENTREC oak_changed = oak;
  oak_changed.ADVERTISING() = 45.5;
  const std::vector<records::RENTREC> now = {named_unit("ELM"), oak};
  const std::string csv = testing_support::export_of({named_unit("ELM"), oak_changed, named_unit("PINE")});
  for (bool lock_file : {false, true}) {
    SCOPED_TRACE(lock_file ? "a copy has run here" : "the books copied in");
    testing_support::TempFolder folder;
    put_file(records::kRentFile, testing_support::bytes_of(now));
    put_file(records::kCountFile, testing_support::count_line(2));
    put_file("books.csv", csv);
    if (lock_file) put_file(records::kLockFile, "process 1 of ann on office\n");
    const std::vector<Entry> before = folder_state(folder.path);

    host::PosixFileSystem disk;
    std::vector<std::string> out, err;
    {
      app::BooksReader books(disk);
      std::string error;
      ASSERT_TRUE(books.open("import", error)) << error;
      std::ifstream in("books.csv", std::ios::binary);
      EXPECT_EQ(app::import_dry_run(app::stream_source(in), &books, out, err), 0);
    }
    EXPECT_EQ(err, std::vector<std::string>{});
    EXPECT_EQ(out, (std::vector<std::string>{
                       "3 units read (rows 2 to 4 of the file)",
                       "Against the 2 units of the books now, record by record: 1 added (3), 0 removed, 1 changed (2), "
                       "1 as they are",
                       "TOTAL INCOME 0.00 (now 0.00)", "TOTAL EXPENSES 45.50 (now 30.00)",
                       "CASH FLOW -45.50 (now -30.00)", "Nothing has been changed: --apply brings the units in."}));
    EXPECT_EQ(folder_state(folder.path), before);
    // The books' lock was let go with the reader: the program may have them.
    std::string holder;
    EXPECT_GE(disk.lock(records::kLockFile, holder), 0) << holder;
  }
}

}  // namespace
