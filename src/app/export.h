// The books as CSV for a spreadsheet or an accountant: a header row of the
// data entry screen's labels, then one row per record in record order.
// Text is UTF-8 (the record's code page 437, its padding blanks cut),
// amounts have a decimal point and two decimals whatever the locale, and
// quoting follows RFC 4180 (CR LF line ends).
#pragma once
#include <string>

#include "pc/filesystem.h"

namespace app {

// Reads PXMAXREC.XD and RENT.XD of fs (never writing) into csv. False, with
// a one-line reason, when the files cannot be the program's books: no count
// file, a count that is no record count, fewer records than the count, an
// update left half done, an amount that is not a number.
bool export_csv(pc::FileSystem& fs, std::string& csv, std::string& error);

}  // namespace app
