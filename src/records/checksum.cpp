// The journals' checksum: FNV-1a a byte at a time, or four lanes of words
// mixed as xxHash's rounds mix them, each lane a chain of its own so that
// the processor runs them side by side.
#include "records/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace records {
namespace {

constexpr uint64_t kFnvBasis = 14695981039346656037ull, kFnvPrime = 1099511628211ull;
constexpr uint64_t kLaneSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t word(const char* p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  }
  return v;
}

uint64_t mix(uint64_t h) {
  h = (h ^ (h >> 33)) * kPrime2;
  return (h ^ (h >> 29)) * kPrime1;
}

void round(uint64_t* lane, const char* p) {
  for (int i = 0; i < 4; ++i) lane[i] = std::rotl(lane[i] + word(p + 8 * i) * kPrime2, 31) * kPrime1;
}

}  // namespace

Checksum::Checksum(Kind kind, uint64_t seed) : kind_(kind) {
  if (kind_ == kBytes) {
    lane_[0] = kFnvBasis ^ seed;
  } else {
    for (int i = 0; i < 4; ++i) lane_[i] = seed + kLaneSeed * static_cast<uint64_t>(i + 1);
  }
}

void Checksum::add(const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  total_ += n;
  if (kind_ == kBytes) {
    uint64_t h = lane_[0];
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * kFnvPrime;
    lane_[0] = h;
    return;
  }
  while (n > 0) {
    if (held_ == 0 && n >= sizeof block_) {
      // The lanes in locals: through the lanes of the object, every byte
      // read could be one of them, and each round would store and load
      // them again.
      uint64_t lane[4] = {lane_[0], lane_[1], lane_[2], lane_[3]};
      for (; n >= sizeof block_; bytes += sizeof block_, n -= sizeof block_) round(lane, bytes);
      std::copy(lane, lane + 4, lane_);
      continue;
    }
    size_t k = std::min(n, sizeof block_ - held_);
    std::memcpy(block_ + held_, bytes, k);
    held_ += k;
    bytes += k;
    n -= k;
    if (held_ == sizeof block_) {
      round(lane_, block_);
      held_ = 0;
    }
  }
}

uint64_t Checksum::value() const {
  if (kind_ == kBytes) return lane_[0];
  uint64_t h = total_;
  for (uint64_t lane : lane_) h = mix(h ^ lane);
  for (size_t i = 0; i < held_; ++i) h = mix(h ^ static_cast<uint8_t>(block_[i]));
  return h;
}

uint64_t checksum(Checksum::Kind kind, uint64_t seed, const void* bytes, size_t n) {
  Checksum c(kind, seed);
  c.add(bytes, n);
  return c.value();
}

}  // namespace records
