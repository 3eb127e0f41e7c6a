// Finding a record by its unit name: every record whose 25 characters match
// is shown with its number until the user accepts one; and the notice when
// none is accepted.
#include "devices/devices.h"
#include "entry/form.h"

namespace entry {
namespace {

constexpr const char* kRecordLabel = "RECORD ";
constexpr const char* kCorrect = "IS THIS THE CORRECT RECORD? (Y/N)";
constexpr const char* kNotFound = "RECORD NOT FOUND";
constexpr const char* kHitAnyKey = "HIT ANY KEY...";

}  // namespace

bool ask_yes_no(Console& con, int col, std::string_view question) {
  con.locate(23, col);
  con.print_line(question);
  bool yes;
  for (;;) {
    std::string k = con.inkey();
    if (k == "Y" || k == "y") {
      yes = true;
      break;
    }
    if (k == "N" || k == "n") {
      yes = false;
      break;
    }
  }
  con.locate(23, col);
  con.print_line(std::string(question.size(), ' '));
  return yes;
}

void show_record_number(Console& con, int r) {
  con.locate(3, 65);
  if (r == 0) {
    con.print_line(std::string(14, ' '));
    return;
  }
  con.print(kRecordLabel);
  con.print_number(r, true);
}

void clear_current_record(DataEntry& de) { de.rec.current = records::cleared_record(); }

// The name typed is the whole of the 25 characters, blanks and all: a unit
// whose name differs only in a blank is another.
bool search_finds(const records::RENTREC& rec, const UnitName& wanted) { return rec.UNITNAME == wanted; }

namespace {

// Shows record r, read into the scratch record, with its number and asks
// about it. True when it is accepted: the current record, FOUNDREC and
// ENTRYCMD are then set for the command.
bool offer(DataEntry& de, int r) {
  Console& con = de.con;
  EntryState& st = de.st;
  st.FOUNDFLAG = 1;
  de.rec.current = de.rec.scratch;
  draw_screen(de);
  show_record_number(con, r);
  st.FOUNDFLAG = ask_yes_no(con, 25, kCorrect) ? 1 : 0;
  show_record_number(con, 0);
  if (st.FOUNDFLAG != 1) return false;
  st.FOUNDREC = static_cast<int16_t>(r);
  const std::string& c = st.ENTRYCMD;
  // An empty command tells the sequence and the write-back that a found record is changed.
  if (c == "C" || c == "c" || c == "V" || c == "v") st.ENTRYCMD.clear();
  return true;
}

}  // namespace

void search(DataEntry& de) {
  Console& con = de.con;
  records::Buffers& rec = de.rec;
  EntryState& st = de.st;
  const int picked = st.picked;
  st.picked = 0;

  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  records::READCOUNT(con, count);
  int file = con.open_records(records::kRentFile, records::kRecordLength);
  // The unit picked from the list is the one meant: it alone is offered,
  // while it still holds the name picked.
  if (picked >= 1 && picked <= count) {
    records::read_record(con, file, picked, rec.scratch);
    if (search_finds(rec.scratch, rec.current.UNITNAME)) {
      if (offer(de, picked)) {
        con.close(file);
        return;
      }
      con.close_all();
      st.FOUNDFLAG = 0;
      return;
    }
  }
  for (int r = 1; r <= count; ++r) {
    records::read_record(con, file, r, rec.scratch);
    if (!search_finds(rec.scratch, rec.current.UNITNAME)) continue;
    if (offer(de, r)) {
      con.close(file);
      return;
    }
  }
  con.close_all();
  st.FOUNDFLAG = 0;
}

void record_not_found(Console& con) {
  for (;;) {
    con.locate(15, 33);
    devices::SOUNDFX(con, devices::kWarningSound);
    con.print_line(kNotFound);
    con.locate(16, 33);
    con.print_line(kHitAnyKey);
    if (!con.inkey().empty()) break;
  }
  const std::string blanks(16, ' ');
  con.locate(15, 33);
  con.print_line(blanks);
  con.locate(16, 33);
  con.print_line(blanks);
}

}  // namespace entry
