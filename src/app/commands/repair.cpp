// --repair [--data DIR]: the count file made anew from RENT.XD's units when
// it is missing or damaged, under the journal; a sound one is left alone.
// Exit status: 0 when the count is sound or made sound (said either way);
// 1 when it cannot be; 2 for a folder that cannot be used, or books every
// user may write to; 3 when another copy has the books; 4 when a file at
// the journal's name is not this user's, or of other books.
#include "app/commands/commands.h"
#include "app/program.h"
#include "console/console.h"
#include "host/real_clock.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "records/records.h"

namespace app::commands {
namespace {

int repair_books(const host::Options& o) {
  BoundFolder books;
  if (!bind_folder(o.data_named_by, o.data_dir, books)) return kBadUsage;
  host::PosixFileSystem& fs = *books.disk;
  if (!may_be_written(books, "proplex: cannot repair the books: ")) return kBadUsage;
  std::string why;
  if (int refused = app::open_books(fs, why, books.path)) {
    // A journal left alone first needs what its line says; the repair can follow.
    say(stderr, "proplex: cannot repair the books: %s%s\n", why.c_str(),
        refused == app::kStatusForeignJournal ? "; then run proplex --repair again" : "");
    return refused;
  }
  host::RealClock clock;
  pc::MemoryPrinter printer;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    say(stderr, "proplex: %s\n", records::repair_count(con).c_str());
    return 0;
  } catch (const console::Failure& f) {
    const records::Trouble t = records::trouble_of(con, f);
    say(stderr, "proplex: cannot repair the books: %s (%s: %s); %s\n", t.what.c_str(), f.what(), f.detail.c_str(),
        t.then.c_str());
    return 1;
  }
}

}  // namespace

const Command kRepair = {host::Action::kRepair, "--repair", repair_books};

}  // namespace app::commands
