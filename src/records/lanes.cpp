// The lane checksum's rounds, plain and on the vector unit.
#include "records/lanes.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PROPLEX_WIDE_LANES 1
#endif

namespace records::lanes {
namespace {

uint64_t word(const char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

template <int N>
void plain(uint64_t (*lane)[4], const char* const* bytes, size_t blocks) {
  // The lanes in locals: through the caller's array every byte read could be
  // one of them, and each round would store and load them again.
  uint64_t l[N][4];
  std::memcpy(l, lane, sizeof l);
  for (size_t b = 0; b < blocks; ++b)
    for (int s = 0; s < N; ++s) {
      const char* p = bytes[s] + b * kBlock;
      for (int i = 0; i < 4; ++i) l[s][i] = std::rotl(l[s][i] + word(p + 8 * i) * kPrime2, 31) * kPrime1;
    }
  std::memcpy(lane, l, sizeof l);
}

#ifdef PROPLEX_WIDE_LANES
// The same rounds with a stream's four lanes in one 256-bit vector; words are
// little-endian on this processor, as the plain rounds read them.
template <int N>
__attribute__((target("avx512f,avx512dq,avx512vl"))) void vector(uint64_t (*lane)[4], const char* const* bytes,
                                                                 size_t blocks) {
  const __m256i p1 = _mm256_set1_epi64x(static_cast<long long>(kPrime1));
  const __m256i p2 = _mm256_set1_epi64x(static_cast<long long>(kPrime2));
  __m256i l[N];
  for (int s = 0; s < N; ++s) l[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane[s]));
  for (size_t b = 0; b < blocks; ++b)
    for (int s = 0; s < N; ++s) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[s] + b * kBlock));
      l[s] = _mm256_mullo_epi64(_mm256_rol_epi64(_mm256_add_epi64(l[s], _mm256_mullo_epi64(w, p2)), 31), p1);
    }
  for (int s = 0; s < N; ++s) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lane[s]), l[s]);
}

bool has_vector() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
}

bool g_wide = has_vector();
#else
bool g_wide = false;
#endif

}  // namespace

void rounds(uint64_t (*lane)[4], const char* const* bytes, int count, size_t blocks) {
  // One stream alone runs faster plain: its four lanes are four chains the
  // processor overlaps, where one vector is one chain.
#ifdef PROPLEX_WIDE_LANES
  if (g_wide && count > 1) return count == 2 ? vector<2>(lane, bytes, blocks) : vector<3>(lane, bytes, blocks);
#endif
  switch (count) {
    case 1: return plain<1>(lane, bytes, blocks);
    case 2: return plain<2>(lane, bytes, blocks);
    default: return plain<3>(lane, bytes, blocks);
  }
}

void use(Kind kind) {
#ifdef PROPLEX_WIDE_LANES
  g_wide = kind == Kind::kBest && has_vector();
#else
  (void)kind;
#endif
}

bool wide() { return g_wide; }

}  // namespace records::lanes
