// RENTREC to and from its 401 bytes on disk, field by field, little-endian.
#include "records/rentrec.h"

#include <bit>
#include <cstring>

namespace records {
namespace {

// On a little-endian machine the file's bytes are the value's own.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The bits are copied into a 64-bit integer by memcpy, so p needs no alignment and nothing is
// rounded: 100.25 is 0x4059100000000000 and is stored as 00 00 00 00 00 10 59 40.
void put_le64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  if constexpr (kLittleEndian) {
    std::memcpy(p, &bits, 8);
  } else {
    // Shifting works on the number, not on its place in memory, so byte 0 gets the low eight bits
    // on any machine.
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

double get_le64(const uint8_t* p) {
  uint64_t bits = 0;
  if constexpr (kLittleEndian) {
    std::memcpy(&bits, p, 8);
  } else {
    // The cast to 64 bits must come before the shift: a plain byte widens to int, which cannot be
    // shifted by 32 or more.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  }
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// N comes from the array's type, so a field's width cannot differ from its declaration. No
// terminator is written.
template <size_t N>
void put_text(uint8_t* out, int offset, const std::array<char, N>& f) {
  std::memcpy(out + offset, f.data(), N);
}

template <size_t N>
void get_text(const uint8_t* in, int offset, std::array<char, N>& f) {
  std::memcpy(f.data(), in + offset, N);
}

}  // namespace

RecordBytes serialize(const RENTREC& rec) {
  RecordBytes out{};
  put_text(out.data(), kUnitNameOffset, rec.UNITNAME);
  put_text(out.data(), kTenantNameOffset, rec.TENANTNAME);
  put_text(out.data(), kUnitAddrOffset, rec.UNITADDR);
  put_text(out.data(), kUnitCityOffset, rec.UNITCITY);
  put_text(out.data(), kUnitStateOffset, rec.UNITSTATE);
  put_text(out.data(), kUnitZipOffset, rec.UNITZIP);
  // Amount i starts at 160 + 8 × i; the last, index 29, fills bytes 392 to 399, right before the
  // tag.
  for (int i = 0; i < kAmounts; ++i) put_le64(out.data() + kAmountsOffset + 8 * i, rec.amount[static_cast<size_t>(i)]);
  out[kPrintTagOffset] = static_cast<uint8_t>(rec.PRINTTAG);
  return out;
}

RENTREC deserialize(const uint8_t* bytes) {
  RENTREC rec;
  deserialize_into(bytes, rec);
  return rec;
}

// The caller must supply 401 readable bytes; their content is taken as it stands, without checks.
void deserialize_into(const uint8_t* bytes, RENTREC& rec) {
  get_text(bytes, kUnitNameOffset, rec.UNITNAME);
  get_text(bytes, kTenantNameOffset, rec.TENANTNAME);
  get_text(bytes, kUnitAddrOffset, rec.UNITADDR);
  get_text(bytes, kUnitCityOffset, rec.UNITCITY);
  get_text(bytes, kUnitStateOffset, rec.UNITSTATE);
  get_text(bytes, kUnitZipOffset, rec.UNITZIP);
  for (int i = 0; i < kAmounts; ++i) rec.amount[static_cast<size_t>(i)] = get_le64(bytes + kAmountsOffset + 8 * i);
  rec.PRINTTAG = static_cast<char>(bytes[kPrintTagOffset]);
}

}  // namespace records
