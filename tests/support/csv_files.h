// CSV files for the import's tests: the export of some records, and bytes
// handed to the import's reader a piece at a time.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/import_csv.h"
#include "pc/filesystem.h"
#include "support/books.h"

namespace testing_support {

// What the export writes of books holding these records.
inline std::string export_of(const std::vector<records::RENTREC>& recs) {
  pc::MemoryFileSystem fs;
  put_database(fs, recs);
  std::string csv, error;
  EXPECT_TRUE(app::export_csv(fs, csv, error)) << error;
  return csv;
}

// The bytes handed out piece bytes at a time at the most.
inline app::CsvSource source_of(const std::string& bytes, size_t piece = 4096) {
  auto at = std::make_shared<size_t>(0);
  return [bytes, piece, at](char* into, size_t room) -> long {
    const size_t n = std::min({piece, room, bytes.size() - *at});
    bytes.copy(into, n, *at);
    *at += n;
    return static_cast<long>(n);
  };
}

}  // namespace testing_support
