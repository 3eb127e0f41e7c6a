// A database on the test disk: RENT.XD and PXMAXREC.XD put as the program
// writes them, and records read back from its bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/filesystem.h"
#include "records/records.h"
#include "records/rentrec.h"

namespace testing_support {

// A cleared record with only its unit name set.
inline records::RENTREC named_unit(const std::string& name) {
  records::RENTREC r = records::cleared_record();
  records::set_field(r.UNITNAME, name);
  return r;
}

// The bytes of RENT.XD holding these records in order.
inline std::string bytes_of(const std::vector<records::RENTREC>& recs) {
  std::string out;
  for (const records::RENTREC& r : recs) {
    records::RecordBytes b = records::serialize(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// PXMAXREC.XD as the program writes a count.
inline std::string count_line(int n) { return " " + std::to_string(n) + " \r\n"; }

inline void put_database(pc::MemoryFileSystem& fs, const std::vector<records::RENTREC>& recs) {
  fs.put(records::kRentFile, bytes_of(recs));
  fs.put(records::kCountFile, count_line(static_cast<int>(recs.size())));
}

// Record n (from 1) of RENT.XD; a failed expectation and an empty record when the file is shorter.
inline records::RENTREC record_in(const pc::MemoryFileSystem& fs, int n) {
  std::string f = fs.contents(records::kRentFile);
  size_t end = static_cast<size_t>(n) * records::kRecordLength;
  EXPECT_GE(f.size(), end) << "RENT.XD has no record " << n;
  if (f.size() < end) return {};
  return records::deserialize(reinterpret_cast<const uint8_t*>(f.data()) + end - records::kRecordLength);
}

}  // namespace testing_support
