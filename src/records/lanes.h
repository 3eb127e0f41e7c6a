// The rounds of the lane checksum: four lanes of 8-byte words per 32-byte
// block, for one stream of bytes or several side by side. Side by side, the
// rounds of different streams do not wait on each other, so the processor
// overlaps them; where it has 64-bit vector multiplies, it runs each of
// several streams' four lanes as one vector.
#pragma once
#include <cstddef>
#include <cstdint>

namespace records::lanes {

inline constexpr size_t kBlock = 32;
inline constexpr int kMostStreams = 3;
// The rounds' multipliers, which the checksum's final mix takes too.
inline constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;

// count streams (1 to kMostStreams): lane[i] over `blocks` whole blocks at bytes[i].
void rounds(uint64_t (*lane)[4], const char* const* bytes, int count, size_t blocks);

// Which rounds run: the best this processor has, or the plain ones, so that
// the tests can hold each to the other's sums.
enum class Kind { kBest, kPlain };
void use(Kind kind);
// Whether rounds() runs on the vector unit now.
bool wide();

}  // namespace records::lanes
