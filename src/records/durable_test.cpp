// What is durable, on the in-memory disk: the write of a new file under a
// scratch name at every failing file call, what a scratch name holds, the
// checksums taken in pieces, and the little-endian fields.
#include "records/durable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "pc/fnv1a.h"
#include "records/lanes.h"
#include "records/records.h"

namespace records {
namespace {

constexpr const char* kScratch = "NEW.TMP";
constexpr const char* kName = "NEW.DAT";
constexpr std::string_view kMagic = "MAGIC";

TEST(Durable, ANewFileIsWholeAtItsNameOrNotThereAtAll) {
  const std::string bytes = std::string(kMagic) + std::string(3000, 'x');
  for (long n = 1;; ++n) {
    SCOPED_TRACE("file call " + std::to_string(n) + " fails");
    pc::MemoryFileSystem fs;
    const long start = fs.operations();
    fs.fail_at(n, EIO);
    bool failed = false;
    try {
      durable::write_new(fs, kScratch, kName, bytes, kMagic, 0640);
    } catch (const console::Failure&) {
      failed = true;
    }
    const bool met = fs.operations() - start >= n;
    fs.clear_faults();
    EXPECT_FALSE(fs.has(kScratch));
    EXPECT_EQ(fs.has(kName), !failed);
    if (!failed) {
      EXPECT_EQ(fs.contents(kName), bytes);
      EXPECT_EQ(fs.stat(kName).perms, 0640u & 0644u);  // never wider than the disk made it
    }
    EXPECT_EQ(fs.open_count(), 0u);
    if (!met) {
      EXPECT_FALSE(failed) << "a failure without a fault";
      break;
    }
  }
}

TEST(Durable, WhatIsAtAScratchName) {
  constexpr uint32_t kStranger = 3000;
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> put;
    durable::Leftover is;
  } cases[] = {
      {"nothing", [](pc::MemoryFileSystem&) {}, durable::Leftover::kNone},
      {"an empty file, as a crash right after it was made leaves it",
       [](pc::MemoryFileSystem& fs) { fs.put(kScratch, ""); }, durable::Leftover::kOurs},
      {"the start of the magic", [](pc::MemoryFileSystem& fs) { fs.put(kScratch, "MAG"); }, durable::Leftover::kOurs},
      {"the magic and more", [](pc::MemoryFileSystem& fs) { fs.put(kScratch, "MAGIC and more"); },
       durable::Leftover::kOurs},
      {"someone's notes", [](pc::MemoryFileSystem& fs) { fs.put(kScratch, "notes\n"); }, durable::Leftover::kForeign},
      {"a folder", [](pc::MemoryFileSystem& fs) { fs.make_dir(kScratch); }, durable::Leftover::kForeign},
      {"another user's start of the magic",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kScratch, "MAG");
         fs.set_owner(kScratch, kStranger);
       },
       durable::Leftover::kOthers},
      {"the books' owner's, another user keeping them",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kRentFile, "");
         fs.put(kScratch, "MAG");
         fs.set_owner(kRentFile, kStranger);
         fs.set_owner(kScratch, kStranger);
       },
       durable::Leftover::kOurs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    c.put(fs);
    uint32_t owner = 0;
    EXPECT_EQ(durable::leftover_at(fs, kScratch, kMagic, durable::Owners(fs), owner), c.is);
    // A new file there: made where there was nothing or a leftover of ours, refused beside anything else.
    const int fd = durable::open_scratch(fs, kScratch, kMagic);
    const bool made = c.is == durable::Leftover::kNone || c.is == durable::Leftover::kOurs;
    EXPECT_EQ(fd >= 0, made) << fd;
    if (fd >= 0) {
      EXPECT_EQ(fs.contents(kScratch), "");
      fs.close(fd);
    }
  }
}

// Past the end of a file, read_into gives zeros; read_all, for a file
// known to be that long, fails.
TEST(Durable, ReadingPastTheEnd) {
  pc::MemoryFileSystem fs;
  fs.put(kName, "abcdef");
  durable::File f(fs, kName, pc::FileSystem::kRead);
  char buf[8];
  f.read_into(2, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string("cdef\0\0\0\0", 8));
  EXPECT_EQ(f.read(4, 4), std::string("ef\0\0", 4));
  f.read_all(1, buf, 5);
  EXPECT_EQ(std::string(buf, 5), "bcdef");
  try {
    f.read_all(1, buf, 6);
    ADD_FAILURE() << "read a byte past the end";
  } catch (const console::Failure& e) {
    EXPECT_EQ(e.err, EIO);
    EXPECT_EQ(e.detail, kName);
  }
}

TEST(Durable, ChecksumsTakenInPiecesAddUpToTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  const std::vector<std::vector<size_t>> splits = {{1000}, {1, 999}, {31, 33, 936}, {32, 32, 936}, {500, 0, 500}, {999, 1}};
  for (auto kind : {durable::Checksum::kBytewise, durable::Checksum::kLanes}) {
    durable::Checksum whole(kind, 42);
    whole.add(bytes.data(), bytes.size());
    for (const auto& split : splits) {
      SCOPED_TRACE(std::to_string(kind) + ": pieces of " + std::to_string(split[0]) + ", " + std::to_string(split.size()));
      durable::Checksum pieces(kind, 42);
      size_t at = 0;
      for (size_t n : split) {
        pieces.add(bytes.data() + at, n);
        at += n;
      }
      EXPECT_EQ(pieces.value(), whole.value());
    }
    durable::Checksum other_seed(kind, 43);
    other_seed.add(bytes.data(), bytes.size());
    EXPECT_NE(other_seed.value(), whole.value()) << "the seed counts for nothing";
  }
  // The lanes' value of these bytes as journals on the disk hold it, on the
  // vector unit and off it.
  for (auto rounds : {records::lanes::Kind::kPlain, records::lanes::Kind::kBest}) {
    records::lanes::use(rounds);
    durable::Checksum lanes(durable::Checksum::kLanes, 42);
    lanes.add(bytes.data(), bytes.size());
    EXPECT_EQ(lanes.value(), 0x12ab9eb7c85c504aull) << (records::lanes::wide() ? "wide" : "plain");
  }
  // Seed 0, byte by byte: FNV-1a itself.
  durable::Checksum fnv(durable::Checksum::kBytewise, 0);
  fnv.add("hello", 5);
  EXPECT_EQ(fnv.value(), 0xa430d84680aabd0bull);
  EXPECT_EQ(pc::fnv1a("hello", 5), 0xa430d84680aabd0bull);
}

// Sums added together, as a move's journal takes three of each piece, come
// to what each would be taken alone, whatever each held before and however
// long each run is; on the vector unit and off it.
TEST(Durable, ChecksumsAddedTogetherAreEachAsTakenAlone) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 131 + i / 509);
  struct Case {
    std::vector<size_t> held, from, n;  // bytes each sum took before; where its run starts; its length
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 0, 401}, {65536, 65536, 65135}},  // a delete's first piece
      {{7, 0, 0}, {0, 0, 0}, {65536, 65536, 65536}},     // the journal's sum behind its header
      {{144, 13, 31}, {5, 9, 401}, {1000, 999, 3}},      // a run shorter than a block
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},                 // nothing at all
      {{3, 5}, {0, 401}, {69000, 40}},                   // two sums
      {{1}, {0}, {64}},                                  // one
      {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {9000, 8000, 7000, 6000, 5000}},  // more than run side by side
  };
  const bool wide = records::lanes::wide();
  for (auto kind : {records::lanes::Kind::kPlain, records::lanes::Kind::kBest}) {
    records::lanes::use(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.n.size()) + " sums, the first " + std::to_string(c.n[0]) + " bytes, " +
                   (records::lanes::wide() ? "wide" : "plain"));
      std::vector<durable::Checksum> together, alone;
      for (size_t i = 0; i < c.n.size(); ++i) {
        together.emplace_back(durable::Checksum::kLanes, 100 + i);
        alone.emplace_back(durable::Checksum::kLanes, 100 + i);
        together[i].add(bytes.data() + 60000, c.held[i]);
        alone[i].add(bytes.data() + 60000, c.held[i]);
      }
      std::vector<durable::Checksum::Run> runs;
      for (size_t i = 0; i < c.n.size(); ++i) runs.push_back({together[i], bytes.data() + c.from[i], c.n[i]});
      durable::Checksum::add_together(runs.data(), static_cast<int>(runs.size()));
      for (size_t i = 0; i < c.n.size(); ++i) {
        alone[i].add(bytes.data() + c.from[i], c.n[i]);
        EXPECT_EQ(together[i].value(), alone[i].value()) << "sum " << i;
      }
    }
  }
  records::lanes::use(records::lanes::Kind::kBest);
  EXPECT_EQ(records::lanes::wide(), wide);
}

TEST(Durable, LittleEndianFields) {
  std::string s(12, '\0');
  durable::put32(s, 0, 0x04030201u);
  durable::put64(s, 4, 0x0c0b0a0908070605ull);
  EXPECT_EQ(s, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
  EXPECT_EQ(durable::get32(s, 0), 0x04030201u);
  EXPECT_EQ(durable::get64(s, 4), 0x0c0b0a0908070605ull);
  EXPECT_EQ(durable::get32(std::string("\xff\xff\xff\xff", 4), 0), 0xffffffffu);
}

}  // namespace
}  // namespace records
