// Who is behind with the rent: for each unit with a monthly rent, the rent
// due through a month, the rent received in the months up to it, what is
// owed and which months fell short, over the units of one or more books in
// record order, book after book; and that answer on paper.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "records/rentrec.h"

namespace reports {

inline constexpr int kMonths = 12;

// A month as the command line gives it: 1 to 12, or JAN to DEC in any case.
// False, with the reason, for anything else.
bool parse_month(std::string_view text, int& MONTH, std::string& error);
// "JANUARY" to "DECEMBER", and "JAN" to "DEC", for MONTH 1 to 12.
std::string_view month_name(int MONTH);
std::string_view month_abbreviation(int MONTH);

// One unit with a monthly rent, through the month of its Arrears.
struct ArrearsUnit {
  int book = 0;  // its books, by their place in Arrears::books
  std::array<char, records::kUnitNameWidth> UNITNAME{};
  std::array<char, records::kTenantNameWidth> TENANTNAME{};
  double MONTHLYRENT = 0;
  double due = 0;       // MONTHLYRENT x MONTH
  double received = 0;  // MONTHRENT of months 1 to MONTH, added in month order
  double owed = 0;      // due - received; 0 when below half a cent
  // short_month[m - 1]: month m (up to MONTH) received less than MONTHLYRENT.
  std::array<bool, kMonths> short_month{};
};

struct Arrears {
  explicit Arrears(int month) : MONTH(month) {}

  // The units added next are of these books (their name as the export gives it).
  void add_book(std::string name);
  // The next unit of the books added last: listed when its MONTHLYRENT is
  // not 0, else counted among those left out.
  void add_unit(const records::RENTREC& rec);

  int MONTH;                       // 1 to 12: rent is due at each month's start
  std::vector<std::string> books;  // in the order added
  std::vector<ArrearsUnit> units;  // those with a monthly rent, in the order added
  int behind = 0;                  // units that owe something
  double total_owed = 0;           // what they owe, added in the order of the units
  int no_rent = 0;                 // units left out, having no monthly rent
};

// The arrears on the console's printer, a job of its own: a heading on each
// page (the books, through MONTH of YEAR), a line for each unit, a page
// break after every 51 lines counted as the entries report counts them,
// then the units behind, the total owed and the units left out.
void print_arrears(console::Console& con, const Arrears& a, int YEAR);

}  // namespace reports
