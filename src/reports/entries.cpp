// The entries report: every unit in record order with its print tag, in
// pages of a heading and 46 entries.
#include <string>
#include <string_view>

#include "reports/reports.h"

namespace reports {
namespace {

// Asks for confirmation, then prints one line per record with its name, a row of dots and YES or
// NO for the tag. The prompt and the printing are separate, so print_entries can run without the
// question. Records are read in file order into the scratch buffer, leaving the current record
// alone, while a line count shared with the heading decides where pages break.
constexpr const char* kReadyPrompt = "READY TO PRINT? (Y/N)";
constexpr const char* kPrinting = "PRINTING............";
constexpr const char* kTitle = "RENTAL DATABASE ENTRIES";
constexpr const char* kUnitNameHead = "UNIT NAME";
constexpr const char* kTagHead = "PRINT TAG OPTION";
constexpr const char* kUnitNameRule = "========================";
constexpr const char* kTagRule = "=================";
constexpr const char* kDots = "................................";
constexpr const char* kTagged = "YES";
constexpr const char* kUntagged = "NO";

constexpr int kTitleCol = 30;
constexpr int kDotsCol = 27;
constexpr int kTagCol = 60;
constexpr int kHeadingLines = 5;
// The count starts at 5 for the heading, so the 46th entry makes it 51 and breaks the page.
constexpr int kPageLines = 50;  // a page breaks once more lines than this are counted
constexpr char kFormFeed = 12;

// Sets the count rather than adding to it, so calling this after a form feed also starts the new
// page's count. The five line ends printed here must match kHeadingLines.
void heading(Console& con, int16_t& ENTRYLINES) {
  con.lprint_tab(kTitleCol);
  con.lprint_line(kTitle);
  con.lprint_line();
  con.lprint(kUnitNameHead);
  con.lprint_tab(kTagCol);
  con.lprint_line(kTagHead);
  con.lprint(kUnitNameRule);
  con.lprint_tab(kTagCol);
  con.lprint_line(kTagRule);
  con.lprint_line();
  ENTRYLINES = kHeadingLines;
}

}  // namespace

void entries_report(Console& con, records::Buffers& rec) {
  con.cls();
  con.locate(15, 30);
  std::string answer = con.input_text(kReadyPrompt);
  // Anything but a single Y or y, an empty answer included, returns before a print job is named.
  if (answer != "Y" && answer != "y") return;
  print_entries(con, rec);
}

void print_entries(Console& con, records::Buffers& rec) {
  con.cls();
  // From here any failure, of the files too, is a printer error.
  con.name_handler(console::Handler::kPrinterError);
  int16_t RECCOUNT = 0;
  records::READCOUNT(con, RECCOUNT);
  con.locate(15, 30);
  con.print_line(kPrinting);
  con.pc.printer().name_job(pc::PrintJob::kEntriesReport);
  con.hold_print_job();
  int16_t ENTRYLINES = 0;
  heading(con, ENTRYLINES);
  int f = con.open_records(records::kRentFile, records::kRecordLength);
  for (int k = 1; k <= RECCOUNT; ++k) {
    records::read_record(con, f, k, rec.scratch);
    // The name has no terminator, so the view carries its length. Its 25 characters end before the
    // dots at column 27. A lowercase 'y' tag prints as NO.
    con.lprint_pieces_line({{0, std::string_view(rec.scratch.UNITNAME.data(), rec.scratch.UNITNAME.size())},
                            {kDotsCol, kDots},
                            {kTagCol, rec.scratch.PRINTTAG == 'Y' ? kTagged : kUntagged}});
    ENTRYLINES = static_cast<int16_t>(ENTRYLINES + 1);
    if (ENTRYLINES > kPageLines) {
      con.lprint_line(std::string(1, kFormFeed));
      heading(con, ENTRYLINES);
    }
  }
  con.close(f);
  // Ejects the last page, which holds just the heading when there are no records.
  con.lprint_line(std::string(1, kFormFeed));
  con.end_print_job();
}

}  // namespace reports
