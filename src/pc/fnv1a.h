// FNV-1a, 64 bits: the one byte-at-a-time hash of the program, kept in the
// lowest layer so that the in-memory disk and every layer above reach it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
inline constexpr uint64_t kFnvPrime = 1099511628211ull;

// The hash of n bytes, carried on from h (the offset basis for a new one).
inline uint64_t fnv1a(const void* bytes, size_t n, uint64_t h = kFnvOffsetBasis) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

}  // namespace pc
