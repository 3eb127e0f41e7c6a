// The sample books: four units of a small landlord, one of them vacant for
// two months and one left out of the entries report's tagged units.
#include "app/demo.h"

#include <initializer_list>

#include "records/records.h"

namespace app {
namespace {

using records::RENTREC;

// One row of the table below, in plain values; demo_units() turns it into a record. The yearly
// rent is not kept here because it follows from monthly_rent and vacant_months.
struct Unit {
  const char* name;
  const char* tenant;
  const char* addr;
  const char* city;
  const char* state;
  const char* zip;
  double other_income;
  // An initializer_list only refers to its elements. They last here because kUnits is static and
  // filled directly from braces; a Unit assembled from a temporary list would be left pointing at
  // nothing.
  std::initializer_list<std::pair<records::Amount, double>> expenses;
  double monthly_rent;
  int vacant_months;  // the first months of the year without rent
  char tag;
};

const Unit kUnits[] = {
    {"MAPLE ST 12 A", "JORDAN ELLIS", "12 MAPLE STREET APT A", "SPRINGDALE", "OHIO", "45011", 120.00,
     {{records::kAdvertising, 45.00}, {records::kCleaning, 180.00}, {records::kInsurance, 640.00},
      {records::kMortgageInt, 3850.25}, {records::kRepairs, 312.40}, {records::kTaxes, 1420.00},
      {records::kUtilities, 96.30}},
     950.00, 0, 'Y'},
    {"MAPLE ST 12 B", "PRIYA NARAYAN", "12 MAPLE STREET APT B", "SPRINGDALE", "OHIO", "45011", 0.00,
     {{records::kCleaning, 180.00}, {records::kInsurance, 640.00}, {records::kMortgageInt, 3850.25},
      {records::kRepairs, 89.99}, {records::kTaxes, 1420.00}},
     925.00, 0, 'Y'},
    {"OAK AVE DUPLEX", "SAM OKAFOR", "401 OAK AVENUE", "RIVERTON", "OHIO", "45102", 240.00,
     {{records::kAdvertising, 120.00}, {records::kCommissions, 550.00}, {records::kGardening, 420.00},
      {records::kInsurance, 810.00}, {records::kLegalAcct, 275.00}, {records::kRepairs, 1264.18},
      {records::kSupplies, 63.75}, {records::kTaxes, 2105.50}, {records::kTravel, 88.40}},
     1400.00, 2, 'Y'},
    {"LAKE COTTAGE", "R. & M. DUBOIS", "7 SHORE ROAD", "PORT CLINTON", "OHIO", "43452", 0.00,
     {{records::kInsurance, 455.00}, {records::kJanitor, 730.00}, {records::kTelephone, 264.00},
      {records::kUtilities, 1180.65}, {records::kMisc, 35.00}},
     1150.00, 0, 'N'},
};

}  // namespace

std::vector<RENTREC> demo_units() {
  std::vector<RENTREC> out;
  for (const Unit& u : kUnits) {
    // Starting from a cleared record matters because the table lists only some of the amounts;
    // those not named keep their cleared value.
    RENTREC r = records::cleared_record();
    records::set_field(r.UNITNAME, u.name);
    records::set_field(r.TENANTNAME, u.tenant);
    records::set_field(r.UNITADDR, u.addr);
    records::set_field(r.UNITCITY, u.city);
    records::set_field(r.UNITSTATE, u.state);
    records::set_field(r.UNITZIP, u.zip);
    r.OTHERINCOME() = u.other_income;
    for (const auto& [amount, value] : u.expenses) r.amount[static_cast<size_t>(amount)] = value;
    r.MONTHLYRENT() = u.monthly_rent;
    // Zeroed first, since the loop below adds the months to it.
    r.RENTINCOME() = 0;
    for (int m = 1; m <= 12; ++m) {
      // With 2 vacant months at 1400.00, months 1 and 2 get 0 and months 3 to 12 the rent, so
      // RENTINCOME ends at 14000.00. Summing the stored months keeps the total in step with them.
      r.MONTHRENT(m) = m > u.vacant_months ? u.monthly_rent : 0.0;
      r.RENTINCOME() += r.MONTHRENT(m);
    }
    r.PRINTTAG = u.tag;
    out.push_back(r);
  }
  return out;
}

void write_demo_books(console::Console& con) {
  std::vector<RENTREC> units = demo_units();
  int n = 0;
  // The increment comes before the call, so the first unit is record 1 and n ends as the number of
  // records written.
  for (const RENTREC& r : units) records::WRITEREC(con, r, ++n);
  // Written last: a record write that throws leaves before this line, so the new count is never
  // stored for records that were not all written.
  records::WRITECOUNT(con, static_cast<int16_t>(n));
}

}  // namespace app
