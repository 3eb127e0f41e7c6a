// The data entry screen: the form of one rental record, labels in bright
// white, values in INPUTATTR, amounts in the picture "########.##".
#include "devices/devices.h"
#include "devices/fmtnum.h"
#include "devices/video.h"
#include "entry/form.h"

namespace entry {

// Rows 3 to 8, column 1.
const char* const kTextLabels[kTextFields] = {
    "UNIT NAME", "TENENTS NAME", "UNIT ADDRESS", "UNIT CITY", "UNIT STATE", "UNIT ZIP",
};

// In record order: rows 9 to 22 at column 1, then rows 6 to 21 at column 51.
const char* const kAmountLabels[records::kAmounts] = {
    "RENT INCOME *CALC*", "OTHER INCOME", "ADVERTISING", "CLEANING", "COMMISIONS",
    "GARDENING", "INSURANCE", "MORTGAGE INTEREST", "JANITOR/HEATING", "LEGAL ACCOUNTING",
    "REPAIRS", "SUPPLIES", "TAXES/LICENSES", "TELEPHONE",
    "TRAVEL/TRANS.", "UTILITIES", "MISCELLANIOUS", "MONTHLY RENT",
    "JAN RENT", "FEB RENT", "MAR RENT", "APR RENT", "MAY RENT", "JUN RENT",
    "JUL RENT", "AUG RENT", "SEPT. RENT", "OCT. RENT", "NOV RENT", "DEC RENT",
};

const char* const kPrintTagLabel = "PRINT TAG";

namespace {

using records::RENTREC;

constexpr const char* kTitle = "DATA ENTRY SCREEN";

constexpr int kLeftLabelCol = 1, kLeftValueCol = 20;
constexpr int kRightLabelCol = 51, kRightValueCol = 65;
constexpr int kFirstTextRow = 3;
constexpr int kFirstLeftAmountRow = 9, kFirstRightAmountRow = 6;
// Index that splits the two columns: amounts below it stand on the left, it and those after it on
// the right.
constexpr int kFirstRightAmount = records::kTravel;
constexpr int kPrintTagRow = 22;

void put(Console& con, int row, int col, std::string_view text, int attr) {
  con.locate(row, col);
  devices::VIDPRINT(con, text, attr, -1);
}

void put_amount(Console& con, const RENTREC& rec, int i, int attr) {
  Place p = amount_place(i);
  put(con, p.row, p.col, devices::amount_text(rec.amount[static_cast<size_t>(i)], kAmountPicture), attr);
}

}  // namespace

// The span views the record's own characters, so writing through it changes the record. The index
// follows the order of kTextLabels, and a value outside 0 to 4 gives UNITZIP.
std::span<char> text_field(RENTREC& rec, int i) {
  switch (i) {
    case 0: return rec.UNITNAME;
    case 1: return rec.TENANTNAME;
    case 2: return rec.UNITADDR;
    case 3: return rec.UNITCITY;
    case 4: return rec.UNITSTATE;
    default: return rec.UNITZIP;
  }
}

// Amount 13 (TELEPHONE) lands on row 9 + 13 = 22 at the left, and amount 14 (TRAVEL/TRANS.) starts
// the right column on row 6. kFields in the field sequence repeats these positions, so both must
// move together or an editor opens away from its value.
Place amount_place(int amount) {
  if (amount < kFirstRightAmount) return {kFirstLeftAmountRow + amount, kLeftValueCol};
  return {kFirstRightAmountRow + amount - kFirstRightAmount, kRightValueCol};
}

// pick_unit compares the result with 0x07 to choose its box colours, so changing the values here
// also affects the unit list.
int input_attr(Console& con) {
  if (devices::PEEKB(con, 0, static_cast<int>(pc::kBiosCrtcPort)) == pc::kCrtcMono) return devices::MAKEATTR(7, 0);
  return devices::MAKEATTR(0, 7);
}

// Overwrites RENTINCOME with the sum of the twelve months; the MONTHLY RENT amount is not part of
// it. The field sequence has no editor for this total.
void rent_total(RENTREC& rec) {
  double total = rec.MONTHRENT(1);
  for (int m = 2; m <= 12; ++m) total += rec.MONTHRENT(m);
  rec.RENTINCOME() = total;
}

void show_rent_total(DataEntry& de) {
  Console& con = de.con;
  rent_total(de.rec.current);
  // put_amount moves the cursor, so its place is kept here and restored afterwards.
  const int row = con.csrlin(), col = con.pos();
  put_amount(con, de.rec.current, records::kRentIncome, de.st.INPUTATTR);
  con.locate(row, col);
}

void draw_screen(DataEntry& de) {
  Console& con = de.con;
  RENTREC& rec = de.rec.current;
  const int value_attr = de.st.INPUTATTR;

  // This also wipes the record number, which is why callers show it after drawing.
  con.cls();
  put(con, 1, 35, kTitle, kLabelAttr);

  for (int i = 0; i < kTextFields; ++i) {
    std::span<char> f = text_field(rec, i);
    put(con, kFirstTextRow + i, kLeftLabelCol, kTextLabels[i], kLabelAttr);
    put(con, kFirstTextRow + i, kLeftValueCol, std::string_view(f.data(), f.size()), value_attr);
  }

  // Must come before the loop, which draws the total as amount 0. Drawing therefore changes the
  // current record.
  rent_total(rec);

  for (int i = 0; i < records::kAmounts; ++i) {
    Place p = amount_place(i);
    int label_col = p.col == kLeftValueCol ? kLeftLabelCol : kRightLabelCol;
    put(con, p.row, label_col, kAmountLabels[i], kLabelAttr);
    put_amount(con, rec, i, value_attr);
  }

  put(con, kPrintTagRow, kRightLabelCol, kPrintTagLabel, kLabelAttr);
  put(con, kPrintTagRow, kRightValueCol, std::string_view(&rec.PRINTTAG, 1), value_attr);
}

}  // namespace entry
