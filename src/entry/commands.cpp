// Data entry from the main menu: the command prompt on row 23 and the
// commands add, change, delete, view and undo. Every command but undo starts
// from the cleared record; change, delete and view work on a record found by
// its unit name; each update is noted for undo once it is made.
#include "devices/video.h"
#include "entry/form.h"

namespace entry {
namespace {

constexpr const char* kPrintThis = "PRINT THIS RECORD? (Y/N)";

// A fresh form: the cleared record on a newly drawn screen.
void fresh_form(DataEntry& de) {
  clear_current_record(de);
  draw_screen(de);
}

// Books that may not be written say so before anything is typed for them.
void check_writable(DataEntry& de) {
  de.con.name_handler(console::Handler::kMissingDataFile);
  records::check_books_writable(de.con);
}

void add(DataEntry& de) {
  check_writable(de);
  fresh_form(de);
  // A folder without books, or a full database, says so before any typing,
  // not after a whole unit has been typed for nothing; the count is read
  // again to write.
  int16_t count = 0;
  records::READCOUNT(de.con, count);
  if (count >= records::kMaxRecords) {
    records::database_full_notice(de.con);
    return;
  }
  run_sequence(de);
  const UndoStep undo = undo_of_add(de.con, de.rec.current);
  if (!records::add_record(de.con, de.rec.current)) {
    records::database_full_notice(de.con);
    return;
  }
  note_undo(de, undo);
}

// Takes the unit name and searches; when nothing is accepted, shows the
// not-found notice over a fresh form. True when a record was accepted.
bool find(DataEntry& de) {
  de.st.FOUNDFLAG = 0;
  de.st.picked = 0;
  fresh_form(de);
  run_sequence(de);
  search(de);
  if (de.st.FOUNDFLAG == 1) return true;
  fresh_form(de);
  record_not_found(de.con);
  return false;
}

void change(DataEntry& de) {
  check_writable(de);
  if (!find(de)) return;
  run_sequence(de);  // change mode: the search emptied ENTRYCMD
  // The search's missing-data-file handler is still in force.
  const UndoStep undo = undo_of_change(de.con, de.st.FOUNDREC, de.rec.current);
  records::WRITEREC(de.con, de.rec.current, de.st.FOUNDREC);
  // A change that left every byte as it was is nothing to take back.
  if (records::serialize(de.rec.current) != undo.old) note_undo(de, undo);
}

void remove(DataEntry& de) {
  check_writable(de);
  if (!find(de)) return;
  const UndoStep undo = undo_of_delete(de.con, de.st.FOUNDREC);
  records::DELREC(de.con, de.rec.current, de.st.FOUNDREC);
  note_undo(de, undo);
}

// True when the record was printed and the program goes on at the main menu.
bool view(DataEntry& de) {
  if (!find(de)) return false;
  Console& con = de.con;
  con.locate(23, 30);
  con.print_line(kPrintThis);
  for (;;) {
    std::string k = con.inkey();
    if (k == "N" || k == "n") return false;
    if (k == "Y" || k == "y") return de.print_viewed();
  }
}

}  // namespace

void enter_data_entry(DataEntry& de) {
  Console& con = de.con;
  EntryState& st = de.st;
  st.INPUTATTR = input_attr(con);
  con.close_all();
  draw_screen(de);
  bool hint_shown = false;
  for (;;) {
    st.FOUNDFLAG = 0;
    con.locate(23, 20);
    con.print(kPrompt);
    // Row 24 tells that U can take something back; only then is it written.
    if (!st.undo.empty() || hint_shown) {
      hint_shown = !st.undo.empty();
      con.locate(24, 20);
      devices::VIDPRINT(con, hint_shown ? std::string(kUndoHint) : std::string(std::string_view(kUndoHint).size(), ' '), console::kNormalAttr, -1);
      con.locate(23, 20 + static_cast<int>(std::string_view(kPrompt).size()));
    }
    st.ENTRYCMD = con.inkey();
    // The search changes ENTRYCMD; the command is the key as it was read.
    const std::string key = st.ENTRYCMD;
    if (key == "A" || key == "a") {
      add(de);
    } else if (key == "C" || key == "c") {
      change(de);
    } else if (key == "D" || key == "d") {
      remove(de);
    } else if (key == "V" || key == "v") {
      if (view(de)) return;
    } else if (key == "U" || key == "u") {
      undo_last(de);
    } else if (key == "E" || key == "e") {
      return;
    }
  }
}

}  // namespace entry
