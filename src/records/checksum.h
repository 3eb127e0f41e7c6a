// The checksum every journal of the books takes of the bytes it vouches
// for, fed in pieces of any size. Two kinds: a byte at a time (FNV-1a, 64
// bits), which the oldest journals were written with, and four lanes of
// 8-byte words, many times faster over megabytes, which newer ones use. A
// seed sets it apart: a journal's nonce, or a constant where sums of the
// same bytes must agree.
#pragma once
#include <cstddef>
#include <cstdint>

namespace records {

class Checksum {
 public:
  enum Kind { kBytes, kWords };
  Checksum(Kind kind, uint64_t seed);
  void add(const void* bytes, size_t n);
  uint64_t value() const;

 private:
  Kind kind_;
  uint64_t lane_[4] = {};
  char block_[32] = {};
  size_t held_ = 0;
  uint64_t total_ = 0;
};

// The checksum of n bytes at once.
uint64_t checksum(Checksum::Kind kind, uint64_t seed, const void* bytes, size_t n);

}  // namespace records
