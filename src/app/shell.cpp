// Start-up, the title screen, the main loop with its dispatch and failure
// handling, and the exit screen.
#include <cerrno>
#include <cstring>

#include "app/program.h"
#include "calc/calc.h"
#include "devices/devices.h"
#include "devices/video.h"
#include "records/close_year.h"
#include "records/settle.h"

namespace app {

// PROPLEX in block letters: 14 blanks, then 50 columns of "X" on blanks.
const char* const kBanner[5] = {
    "              XXXXX  XXXXX   XXXXX  XXXXX  X      XXXXXX X     X",
    "              X    X X    X X     X X    X X      X       X   X ",
    "              XXXXX  XXXXX  X     X XXXXX  X      XXXX      X   ",
    "              X      X   X  X     X X      X      X       X   X ",
    "              X      X    X  XXXXX  X      XXXXXX XXXXXX X     X",
};

const char* const kMenuItems[6] = {
    "DATA ENTRY SCREEN", "PRINT BOOKKEEPING REPORT", "PRINT ENTRIES REPORT",
    "CALCULATOR",        "ERASE FILES",              "EXIT TO DOS",
};

namespace {

constexpr int kBannerAttr = 78;  // yellow on red
constexpr int kMenuAttr = 10;    // light green on black

constexpr const char* kTitleLine = "       Proplex";
constexpr const char* kVersionLine = "             Version 3.0";
constexpr const char* kTitleLast = "PRESS ANY KEY TO CONTINUE...";
constexpr const char* kExitLast = "PRESS ANY KEY TO ENTER DOS...";
constexpr const char* kUntrapped = "Hit any key to return to system";
constexpr int kRows = 25;

void title_layout(Console& con, const char* last_line) {
  con.cls();
  std::string banner[7];
  for (int i = 0; i < 5; ++i) banner[i + 1] = kBanner[i];
  devices::VIDROWS(con, banner, 7, 1, 80, kBannerAttr);
  con.locate(10, 22);
  devices::SOUNDFX(con, devices::kTitleSound);
  con.print_line(kTitleLine);
  con.locate(11, 22);
  con.print_line(kVersionLine);
  con.locate(22, 1);
  con.print_line(last_line);
}

enum class Next { kMenu, kExit };

Next dispatch(Program& p, int16_t choice) {
  Console& con = p.con;
  p.report.REPORTALL = 0;
  switch (choice) {
    case 1: {
      entry::DataEntry de{con, p.locks, p.rec, p.entry, [&p] {
                            return reports::bookkeeping_report(p.con, p.rec, p.report, p.entry.FOUNDREC);
                          }};
      entry::enter_data_entry(de);
      break;
    }
    case 2:
      p.report.REPORTALL = 1;
      reports::bookkeeping_report(con, p.rec, p.report, p.entry.FOUNDREC);
      break;
    case 3: reports::entries_report(con, p.rec); break;
    case 4:
      devices::NUMLKON(con);
      calc::CALC(con, 7, 57, 7, 0);
      devices::NUMLKOFF(con);
      con.cls();
      break;
    case 5: erase_with_copy(p); break;
    case 6: return Next::kExit;
    default: break;  // Esc: the main menu again
  }
  return Next::kMenu;
}

// The end of the program after a failure that no handler takes: the
// failure's own message above the last row, and a key to leave.
void untrapped_failure(Console& con, const console::Failure& f) {
  std::string message = f.what();
  if (!f.detail.empty()) message += ": " + f.detail;
  for (int row : {kRows - 1, kRows}) {
    con.locate(row, 1);
    devices::VIDCLEOL(con, console::kNormalAttr);
  }
  con.locate(kRows - 1, 1);
  con.print(message.substr(0, 80));
  con.locate(kRows, 1);
  con.print(kUntrapped);
  devices::WAITKEY(con);
}

}  // namespace

bool handle_failure(Program& p, const console::Failure& f) {
  Console& con = p.con;
  // The work under way is abandoned: so is its printer job, what went out stays printed.
  con.abandon_print_job();
  try {
    switch (con.handler()) {
      case console::Handler::kNone: break;
      case console::Handler::kMissingDataFile:
        records::missing_data_file_handler(con, records::trouble_of(con, f));
        return true;
      case console::Handler::kPrinterError: reports::printer_error_handler(con); return true;
      case console::Handler::kRecordNotFound:
        entry::record_not_found(con);
        con.close_all();
        return true;
    }
  } catch (const console::Failure&) {
    // A handler only shows its message; a file it could not close is left to the next close.
    return true;
  }
  untrapped_failure(con, f);
  return false;
}

namespace {

void close_quietly(Console& con) {
  try {
    con.close_all();
  } catch (const console::Failure&) {
    // The program is ending; there is nobody left to tell.
  }
}

}  // namespace

std::string lock_holder_text(const std::string& note) {
  std::string out;
  for (char c : note) {
    if (out.size() >= 120) break;
    if (c >= 0x20 && c < 0x7F) out += c;
    else if (c == '\n' || c == '\t') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

// Whose a file is, for a message: the user's name and id, or the id alone.
std::string who_owns(pc::FileSystem& fs, uint32_t uid) {
  const std::string name = fs.user_name(uid);
  return name.empty() ? "uid " + std::to_string(uid) : name + " (uid " + std::to_string(uid) + ")";
}

// What a journal that the books do not fit was of, in words.
std::string update_words(const records::journal::Refused& r) {
  using records::journal::Update;
  const std::string of = " of " + std::to_string(r.units) + (r.units == 1 ? " unit" : " units");
  switch (r.update) {
    case Update::kUndo: return "an update";
    case Update::kErase: return "an erase";
    case Update::kDelete: return "a delete of unit " + std::to_string(r.unit) + of;
    case Update::kInsert: return "the putting back of unit " + std::to_string(r.unit) + of;
    case Update::kImport: return "an import" + of;
  }
  return "an update";
}

// A journal of a delete or of a unit put back that the books do not fit: the
// books may be half-moved, so the way out never begins by moving the
// journals away; it begins by putting back a copy from before.
std::string move_refusal(const records::journal::Refused& r, const std::string& here) {
  const bool del = r.update == records::journal::Update::kDelete;
  std::string out = r.name + " was left by " + update_words(r) + " that was cut short, and the books in " + here +
                    " are not a state of it (" +
                    (r.same_files ? "other books were copied into these files after it" :
                                    "books copied over the ones it was of, or a folder copied while it ran") +
                    "), so it is neither used nor removed and the books are left as they are. ";
  const std::string moved = del ? "the units after unit " + std::to_string(r.unit) + " are one place down"
                                : "the units from unit " + std::to_string(r.unit) + " on are one place up";
  out += r.half_moved ? "They are half-moved: " + moved + " in part only. "
                      : "Copied while it ran, they may be half-moved (" + moved + " in part only). ";
  return out + "Do not move the journals away over such books: first put back a copy of them from before it (a " +
         "backup), or copy them again from the folder they came from once proplex has settled it there; then " +
         "move " + records::journal::kJournalNames[0] + " and " + records::journal::kJournalNames[1] + " out of " +
         here;
}

}  // namespace

std::string folder_words(const std::string& folder) { return folder.empty() ? "this folder" : folder; }

std::string journal_refusal_text(pc::FileSystem& fs, const records::journal::Refused& r, const std::string& folder) {
  using records::journal::Refusal;
  const std::string untouched = "so it is neither used nor removed; the books are left as they are";
  const std::string here = folder_words(folder);
  switch (r.why) {
    case Refusal::kNone: break;
    case Refusal::kForeign:
      return r.name + " is not a journal of this program, " + untouched + " until it is moved out of " + here;
    case Refusal::kLaterFormat:
      return r.name + " is the journal of a later version of proplex, which this one cannot read, " + untouched +
             ": start that version in " + here + " to settle it";
    case Refusal::kAnotherUsers: {
      const std::string who = who_owns(fs, r.owner);
      return r.name + " belongs to " + who + ", neither to you nor to the owner of " + records::kRentFile + ", " +
             untouched + ": if " + who + " was changing these books, that user settles it by starting proplex in " +
             here + "; if not, have it removed (by that user, the owner of the folder or root)";
    }
    case Refusal::kOtherFiles:
      if (r.update == records::journal::Update::kDelete || r.update == records::journal::Update::kInsert)
        return move_refusal(r, here);
      return r.name + " was left by " + update_words(r) + " of other books than the ones in " + here + " (" +
             (r.same_files ? "books copied over them after a crash"
                           : "a folder copied with its journal, or books copied over after a crash") +
             "), " + untouched + " until it is moved out of " + here +
             (r.copy.empty() ? "" : "; the books that erase was of were kept in " + r.copy);
  }
  return {};
}

int journal_refusal(pc::FileSystem& fs, std::string& message, const std::string& folder) {
  const records::Standoff standoff = records::standoff(fs);
  if (standoff.journal.why != records::journal::Refusal::kNone) {
    message = journal_refusal_text(fs, standoff.journal, folder);
    return kStatusForeignJournal;
  }
  // A year's close that cannot be finished: its journal says which file no longer fits.
  if (!standoff.close.empty()) {
    message = standoff.close + "; the books are left as they are, with " + records::close_year::kJournalName;
    return kStatusForeignJournal;
  }
  return 0;
}

int open_books(pc::FileSystem& fs, std::string& message, const std::string& folder) {
  std::string holder;
  // A folder without books gets no lock file until the erase makes them.
  const bool books = fs.stat(records::kCountFile).exists || fs.stat(records::kRentFile).exists;
  int lock = books ? fs.lock(records::kLockFile, holder) : fs.lock_before_books(records::kLockFile, holder);
  if (lock == -EWOULDBLOCK) {
    std::string who = lock_holder_text(holder);
    message = "the books in " + folder_words(folder) + " are open in another copy of the program" +
              (who.empty() ? std::string() : " (" + who + ")") +
              "; nothing was changed. Finish there first.";
    return kStatusBooksInUse;
  }
  // A folder that nobody may write to: no copy can write a journal there, so
  // none can change the books and there is nothing to guard. A lock file we
  // may not open is another matter: its holder may be writing.
  bool unguarded = lock == -EROFS || (lock == -EACCES && !fs.stat(records::kLockFile).exists);
  if (lock < 0 && !unguarded) {
    message = std::string("cannot lock the books (") + records::kLockFile + "): " + std::strerror(-lock) +
              "; nothing was changed";
    return kStatusBooksInUse;
  }
  if (int refused = journal_refusal(fs, message, folder)) {
    if (lock >= 0) fs.unlock(lock);
    return refused;
  }
  return 0;
}

int run(Program& p) {
  Console& con = p.con;
  p.record_length = records::kRecordLength;
  try {
    const records::journal::Recovery settled = records::recover_data_files(con);
    title_layout(con, kTitleLast);
    records::recovery_notice(con, settled);
    devices::WAITKEY(con);
  } catch (const console::Failure& f) {
    if (!handle_failure(p, f)) {
      close_quietly(con);
      return 1;
    }
  }

  for (;;) {
    try {
      std::vector<std::string> items(11);
      for (int i = 0; i < 6; ++i) items[static_cast<size_t>(i + 1)] = kMenuItems[i];
      con.show_cursor(false);
      int16_t choice = 0;
      MAINMENU(con, items, choice, kMenuAttr);
      if (dispatch(p, choice) == Next::kExit) break;
    } catch (const console::Failure& f) {
      if (!handle_failure(p, f)) {
        close_quietly(con);
        return 1;
      }
    }
  }

  title_layout(con, kExitLast);
  devices::WAITKEY(con);
  close_quietly(con);
  return 0;
}

}  // namespace app
