// RENTREC, the record of one rental unit, and its 401-byte form in RENT.XD.
//
// Byte layout (no padding; amounts are IEEE 754 binary64, least significant
// byte first; text fields are code page 437, padded with blanks):
//
//   offset width field
//        0    25 UNITNAME       the key by which records are found
//       25    40 TENANTNAME
//       65    40 UNITADDR
//      105    20 UNITCITY
//      125    20 UNITSTATE
//      145    15 UNITZIP
//      160     8 RENTINCOME     sum of MONTHRENT 1..12
//      168     8 OTHERINCOME
//      176   120 ADVERTISING .. MISC, 15 expenses of 8 bytes
//      296     8 MONTHLYRENT
//      304    96 MONTHRENT 1..12 (January first)
//      400     1 PRINTTAG       "Y" tags the unit
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

inline constexpr int kRecordLength = 401;
inline constexpr int kAmounts = 30;        // RENTINCOME .. MONTHRENT 12
inline constexpr int kReportAmounts = 17;  // RENTINCOME .. MISC
inline constexpr int kExpenses = 15;       // ADVERTISING .. MISC

// Widths of the six text fields, in record order.
inline constexpr int kUnitNameWidth = 25;
inline constexpr int kTenantNameWidth = 40;
inline constexpr int kUnitAddrWidth = 40;
inline constexpr int kUnitCityWidth = 20;
inline constexpr int kUnitStateWidth = 20;
inline constexpr int kUnitZipWidth = 15;

// Byte offsets of the fields.
inline constexpr int kUnitNameOffset = 0;
inline constexpr int kTenantNameOffset = 25;
inline constexpr int kUnitAddrOffset = 65;
inline constexpr int kUnitCityOffset = 105;
inline constexpr int kUnitStateOffset = 125;
inline constexpr int kUnitZipOffset = 145;
inline constexpr int kAmountsOffset = 160;
inline constexpr int kPrintTagOffset = 400;

// Index of each amount in RENTREC::amount (and its offset: 160 + 8 × index).
enum Amount {
  kRentIncome, kOtherIncome, kAdvertising, kCleaning, kCommissions, kGardening, kInsurance,
  kMortgageInt, kJanitor, kLegalAcct, kRepairs, kSupplies, kTaxes, kTelephone, kTravel,
  kUtilities, kMisc, kMonthlyRent, kMonthRent1,  // kMonthRent1 + m - 1 for month m
};

struct RENTREC {
  std::array<char, kUnitNameWidth> UNITNAME{};
  std::array<char, kTenantNameWidth> TENANTNAME{};
  std::array<char, kUnitAddrWidth> UNITADDR{};
  std::array<char, kUnitCityWidth> UNITCITY{};
  std::array<char, kUnitStateWidth> UNITSTATE{};
  std::array<char, kUnitZipWidth> UNITZIP{};
  // RENTINCOME, OTHERINCOME, the 15 expenses, MONTHLYRENT, MONTHRENT(1..12), by Amount.
  std::array<double, kAmounts> amount{};
  char PRINTTAG = 0;

  // The amounts by their names.
  double& RENTINCOME() { return amount[kRentIncome]; }
  double& OTHERINCOME() { return amount[kOtherIncome]; }
  double& ADVERTISING() { return amount[kAdvertising]; }
  double& CLEANING() { return amount[kCleaning]; }
  double& COMMISSIONS() { return amount[kCommissions]; }
  double& GARDENING() { return amount[kGardening]; }
  double& INSURANCE() { return amount[kInsurance]; }
  double& MORTGAGEINT() { return amount[kMortgageInt]; }
  double& JANITOR() { return amount[kJanitor]; }
  double& LEGALACCT() { return amount[kLegalAcct]; }
  double& REPAIRS() { return amount[kRepairs]; }
  double& SUPPLIES() { return amount[kSupplies]; }
  double& TAXES() { return amount[kTaxes]; }
  double& TELEPHONE() { return amount[kTelephone]; }
  double& TRAVEL() { return amount[kTravel]; }
  double& UTILITIES() { return amount[kUtilities]; }
  double& MISC() { return amount[kMisc]; }
  double& MONTHLYRENT() { return amount[kMonthlyRent]; }
  // month 1 (January) to 12
  double& MONTHRENT(int month) { return amount[static_cast<size_t>(kMonthRent1 + month - 1)]; }
  double MONTHRENT(int month) const { return amount[static_cast<size_t>(kMonthRent1 + month - 1)]; }

  bool operator==(const RENTREC&) const = default;
};

// The record's 401 bytes, field by field.
using RecordBytes = std::array<uint8_t, kRecordLength>;
RecordBytes serialize(const RENTREC& rec);
// From kRecordLength bytes.
RENTREC deserialize(const uint8_t* bytes);
inline RENTREC deserialize(const RecordBytes& bytes) { return deserialize(bytes.data()); }
// The same into a record that is there already, every field overwritten: a pass over the file reads into one.
void deserialize_into(const uint8_t* bytes, RENTREC& rec);

// A text field as a string of its full width, and set from a text (padded with blanks, cut to the width).
template <size_t N>
std::string field_text(const std::array<char, N>& f) { return std::string(f.data(), N); }
template <size_t N>
void set_field(std::array<char, N>& f, std::string_view text) {
  for (size_t i = 0; i < N; ++i) f[i] = i < text.size() ? text[i] : ' ';
}

}  // namespace records
