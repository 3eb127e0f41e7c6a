// RENTREC's 401 bytes, field by field: every field lands at its own offset
// and width and nowhere else, and reads back the same.
#include "records/rentrec.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

namespace records {
namespace {

// Checks the record's disk form by filling one field of a fresh, zeroed record, serializing it and
// looking at the raw bytes. The table tests pair each field with a literal offset and a function
// that reaches it in a record, so a moved offset constant or a swapped accessor fails under that
// field's name. After the expected bytes are compared, the rest of the record must still be zero,
// and the bytes are read back and compared. The remaining tests pin known byte patterns, the tag
// byte, zeroed input and the padding of text.
std::string hex(const uint8_t* p, int n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    // High half first, so 0x59 gives "59".
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Every byte outside [offset, offset + width) is zero.
void expect_zero_outside(const RecordBytes& b, int offset, int width) {
  // Works only for a record whose other fields are still zero. It stops at the first stray byte,
  // so a shifted field gives one message instead of dozens, and the failure does not end the
  // calling test.
  for (int i = 0; i < kRecordLength; ++i) {
    if (i >= offset && i < offset + width) continue;
    if (b[static_cast<size_t>(i)] != 0) {
      ADD_FAILURE() << "byte " << i << " is " << int(b[static_cast<size_t>(i)]);
      return;
    }
  }
}

// The field function returns a span, which lets arrays of different widths share one table and be
// written in place.
struct TextCase {
  const char* name;
  int offset;
  int width;
  std::function<std::span<char>(RENTREC&)> field;
};

const TextCase kTextFields[] = {
    {"UNITNAME", 0, 25, [](RENTREC& r) { return std::span<char>(r.UNITNAME); }},
    {"TENANTNAME", 25, 40, [](RENTREC& r) { return std::span<char>(r.TENANTNAME); }},
    {"UNITADDR", 65, 40, [](RENTREC& r) { return std::span<char>(r.UNITADDR); }},
    {"UNITCITY", 105, 20, [](RENTREC& r) { return std::span<char>(r.UNITCITY); }},
    {"UNITSTATE", 125, 20, [](RENTREC& r) { return std::span<char>(r.UNITSTATE); }},
    {"UNITZIP", 145, 15, [](RENTREC& r) { return std::span<char>(r.UNITZIP); }},
};

TEST(Rentrec, TextFieldsAtTheirOffsets) {
  for (const auto& c : kTextFields) {
    SCOPED_TRACE(c.name);
    RENTREC rec;
    auto f = c.field(rec);
    // Must be fatal: the loops below index the span by c.width and would run past a shorter field.
    ASSERT_EQ(static_cast<int>(f.size()), c.width);
    // Code page 437 bytes above 127 included, and a distinct byte at each end.
    for (int i = 0; i < c.width; ++i) f[static_cast<size_t>(i)] = static_cast<char>(i % 2 ? 0x80 + i : 'A' + i);
    // The field now holds 'A', 0x81, 'C', 0x83 and so on. None of these is zero and no two are
    // alike, so a shifted or shortened copy shows up.
    RecordBytes b = serialize(rec);
    for (int i = 0; i < c.width; ++i)
      EXPECT_EQ(b[static_cast<size_t>(c.offset + i)], static_cast<uint8_t>(i % 2 ? 0x80 + i : 'A' + i)) << i;
    expect_zero_outside(b, c.offset, c.width);
    // The defaulted comparison covers all members, so this also proves that reading left the other
    // fields at zero.
    EXPECT_EQ(deserialize(b), rec);
  }
}

struct AmountCase {
  const char* name;
  int offset;
  std::function<double&(RENTREC&)> amount;
};

// The order must follow the Amount enum, because the test below uses a case's position as its
// index into rec.amount.
std::vector<AmountCase> amount_cases() {
  std::vector<AmountCase> cases = {
      {"RENTINCOME", 160, [](RENTREC& r) -> double& { return r.RENTINCOME(); }},
      {"OTHERINCOME", 168, [](RENTREC& r) -> double& { return r.OTHERINCOME(); }},
      {"ADVERTISING", 176, [](RENTREC& r) -> double& { return r.ADVERTISING(); }},
      {"CLEANING", 184, [](RENTREC& r) -> double& { return r.CLEANING(); }},
      {"COMMISSIONS", 192, [](RENTREC& r) -> double& { return r.COMMISSIONS(); }},
      {"GARDENING", 200, [](RENTREC& r) -> double& { return r.GARDENING(); }},
      {"INSURANCE", 208, [](RENTREC& r) -> double& { return r.INSURANCE(); }},
      {"MORTGAGEINT", 216, [](RENTREC& r) -> double& { return r.MORTGAGEINT(); }},
      {"JANITOR", 224, [](RENTREC& r) -> double& { return r.JANITOR(); }},
      {"LEGALACCT", 232, [](RENTREC& r) -> double& { return r.LEGALACCT(); }},
      {"REPAIRS", 240, [](RENTREC& r) -> double& { return r.REPAIRS(); }},
      {"SUPPLIES", 248, [](RENTREC& r) -> double& { return r.SUPPLIES(); }},
      {"TAXES", 256, [](RENTREC& r) -> double& { return r.TAXES(); }},
      {"TELEPHONE", 264, [](RENTREC& r) -> double& { return r.TELEPHONE(); }},
      {"TRAVEL", 272, [](RENTREC& r) -> double& { return r.TRAVEL(); }},
      {"UTILITIES", 280, [](RENTREC& r) -> double& { return r.UTILITIES(); }},
      {"MISC", 288, [](RENTREC& r) -> double& { return r.MISC(); }},
      {"MONTHLYRENT", 296, [](RENTREC& r) -> double& { return r.MONTHLYRENT(); }},
  };
  static const char* const months[12] = {"MONTHRENT(1)", "MONTHRENT(2)", "MONTHRENT(3)", "MONTHRENT(4)",
                                         "MONTHRENT(5)", "MONTHRENT(6)", "MONTHRENT(7)", "MONTHRENT(8)",
                                         "MONTHRENT(9)", "MONTHRENT(10)", "MONTHRENT(11)", "MONTHRENT(12)"};
  // Each lambda captures m by value and so keeps its own month after the loop. Month 1 lands at
  // 304 and month 12 at 304 + 88 = 392.
  for (int m = 1; m <= 12; ++m)
    cases.push_back({months[m - 1], 304 + 8 * (m - 1), [m](RENTREC& r) -> double& { return r.MONTHRENT(m); }});
  return cases;
}

TEST(Rentrec, AmountsAtTheirOffsetsLittleEndian) {
  auto cases = amount_cases();
  // Fails when an amount is added to the record without a case here.
  ASSERT_EQ(static_cast<int>(cases.size()), kAmounts);
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    RENTREC rec;
    // 2 to the power i + 1: sign 0, exponent 1023 + i + 1, mantissa 0, so
    // only the two top bytes are not zero, and they differ from field to field.
    double value = 1.0;
    // Doubling is exact in binary: i = 0 gives 2 and i = 29 gives 2 to the power 30.
    for (size_t k = 0; k <= i; ++k) value *= 2;
    c.amount(rec) = value;
    EXPECT_EQ(rec.amount[i], value) << "the name and the index disagree";
    RecordBytes b = serialize(rec);
    unsigned exponent = 1023u + static_cast<unsigned>(i) + 1u;
    // Sign and exponent take the top 12 bits, so the exponent's low four bits go in the upper half
    // of byte 6 and the rest in byte 7. For i = 29 the exponent is 1053, or 0x41D, which gives d0
    // 41.
    uint8_t want[8] = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>((exponent & 15u) << 4), static_cast<uint8_t>(exponent >> 4)};
    EXPECT_EQ(hex(b.data() + c.offset, 8), hex(want, 8));
    expect_zero_outside(b, c.offset, 8);
    EXPECT_EQ(deserialize(b), rec);
  }
}

// These values exercise what powers of two cannot: mantissa bits, the sign bit (the bf of -1.5)
// and, with 0.01, eight nonzero bytes whose order is fully visible.
TEST(Rentrec, KnownAmountBytes) {
  struct Case {
    double value;
    const char* bytes;
  } cases[] = {
      {100.25, "00 00 00 00 00 10 59 40"},
      {-1.5, "00 00 00 00 00 00 f8 bf"},
      {0.01, "7b 14 ae 47 e1 7a 84 3f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    RENTREC rec;
    rec.OTHERINCOME() = c.value;
    RecordBytes b = serialize(rec);
    EXPECT_EQ(hex(b.data() + 168, 8), c.bytes);
    // Exact equality is right even for 0.01, since the bits are copied and never converted to
    // decimal.
    EXPECT_EQ(deserialize(b).OTHERINCOME(), c.value);
  }
}

TEST(Rentrec, PrintTagIsTheLastByte) {
  // The tag is stored unchanged: 'y' is not raised to 'Y', and blank and NUL stay distinct.
  for (char tag : {'Y', 'y', ' ', '\0', 'N'}) {
    SCOPED_TRACE(int(tag));
    RENTREC rec;
    rec.PRINTTAG = tag;
    RecordBytes b = serialize(rec);
    EXPECT_EQ(b[400], static_cast<uint8_t>(tag));
    expect_zero_outside(b, 400, 1);
    EXPECT_EQ(deserialize(b).PRINTTAG, tag);
  }
}

TEST(Rentrec, ZeroBytesReadAsNulTextNotBlanks) {
  RecordBytes zeros{};
  RENTREC rec = deserialize(zeros);
  // The expected string needs an explicit length, as field_text returns the full width with its
  // NULs.
  EXPECT_EQ(field_text(rec.UNITNAME), std::string(25, '\0'));
  EXPECT_EQ(field_text(rec.UNITZIP), std::string(15, '\0'));
  for (double a : rec.amount) EXPECT_EQ(a, 0.0);
  EXPECT_EQ(rec.PRINTTAG, '\0');
}

TEST(Rentrec, SetFieldPadsWithBlanksAndCuts) {
  RENTREC rec;
  set_field(rec.UNITZIP, "97477");
  EXPECT_EQ(field_text(rec.UNITZIP), "97477          ");
  // Eighteen characters are cut to fifteen. The field still held the earlier text, so this also
  // shows that nothing of it remains.
  set_field(rec.UNITZIP, "1234567890ABCDEFGH");
  EXPECT_EQ(field_text(rec.UNITZIP), "1234567890ABCDE");
}

}  // namespace
}  // namespace records
