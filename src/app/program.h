// The program: its program-wide values, and the run from the title screen
// through the main loop to the exit screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "entry/entry.h"
#include "records/records.h"
#include "reports/reports.h"
#include "widgets/widgets.h"

namespace app {

using console::Console;

struct Program {
  explicit Program(pc::Machine& machine) : con(machine) {}
  console::Console con;
  widgets::LockIndicator locks;  // CAPNUM's memory
  records::Buffers rec;          // the current and the scratch record
  entry::EntryState entry;       // ENTRYCMD, FOUNDFLAG, FOUNDREC, INPUTATTR
  reports::ReportState report;   // REPORTALL, REPTOTAL
  int16_t record_length = 0;     // of RENT.XD, set first thing at start
  // Keeps a copy of the data files before an erase: true, with the copy's
  // folder in kept_in, or false with why no copy could be kept. Unset, the
  // erase keeps none.
  std::function<bool(std::string& kept_in, std::string& why)> keep_erased_copy;
};

// Runs the program to its end and returns the exit status: 0 after the exit
// screen, 1 after a failure that no handler took.
int run(Program& p);

// Exit statuses of a start refused before the screen comes up.
inline constexpr int kStatusBooksInUse = 3;     // another copy has the books of this folder
inline constexpr int kStatusForeignJournal = 4;  // a file at the journal's name is not ours, or of other books

// Before the screen comes up: takes the books of the current folder for
// this copy (a lock the system lets go when the process ends, however it
// ends) and checks that nothing at the journal's names is someone else's or
// a journal of other books, which would be neither used nor removed.
// Returns 0, or an exit status and in message why the program may not
// start; then nothing was changed. The lock is held until fs goes. In a
// folder that holds no books nothing is made: the lock file comes with the
// first file the program makes there. folder names the books' folder in
// message ("this folder" when empty).
int open_books(pc::FileSystem& fs, std::string& message, const std::string& folder = "");
// How a message names the books' folder: by its name, or as "this folder"
// when none is given. The name is as it stands: the line that says the
// message escapes what a terminal would take as a command.
std::string folder_words(const std::string& folder);
// What the start does about the journals of the folder, reading only: 0 when
// it would settle them (or there are none); else kStatusForeignJournal, with
// in message why the books are left alone and what to do. The readers of the
// books (--export, --print) say the same. folder names the books' folder in
// message ("this folder" when empty).
int journal_refusal(pc::FileSystem& fs, std::string& message, const std::string& folder = "");
// The line for a journal the start refuses: why, and a way out that never
// tears the books; folder as for journal_refusal.
std::string journal_refusal_text(pc::FileSystem& fs, const records::journal::Refused& r,
                                 const std::string& folder = "");

// What the lock file says of its holder ("process N of USER on HOST"), fit
// for one line of a message: another user may have written anything there.
std::string lock_holder_text(const std::string& note);

// What the main loop does with a failure that abandoned the work: runs the
// handler in force and returns true (the main menu step follows), or, with
// none in force, shows the failure's own message and "Hit any key to return
// to system", waits for a key and returns false (the program ends).
bool handle_failure(Program& p, const console::Failure& f);

// The erase of main menu item 5, with the program's copy of the files kept
// first; when no copy can be kept the user is told, and nothing is erased.
void erase_with_copy(Program& p);

// The menu: items 1 to 9 of the list (entry 0 unused) in a double-line box,
// a highlight bar moved by the arrows, Home, End and digits. choice is the
// item taken with Enter, or 0 for Esc.
void MAINMENU(Console& con, const std::vector<std::string>& items, int16_t& choice, int attr);

// The texts of the title and exit screens and of the main menu.
extern const char* const kBanner[5];
extern const char* const kMenuItems[6];

}  // namespace app
