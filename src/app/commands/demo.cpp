// --demo DIR: the sample books made in DIR (made too) unless it holds books
// already, then the screen on them, as the screen runs. Exit status: 1 when
// the sample books cannot be written; 2 for a folder that cannot be used,
// or one every user may write to that holds no books; else the screen's.
#include <filesystem>

#include "app/commands/commands.h"
#include "app/demo.h"
#include "console/console.h"
#include "host/real_clock.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace app::commands {
namespace {

// The sample books on fs, the folder dir, unless it holds books; false
// (and said) when they cannot be written.
bool make_demo(const std::string& dir, pc::FileSystem& fs) {
  host::RealClock clock;
  if (has_books(fs)) {
    say(stderr, "proplex: %s already holds books; they are left as they are\n", dir.c_str());
    return true;
  }
  pc::MemoryPrinter printer;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  console::Console con(machine);
  try {
    app::write_demo_books(con);
  } catch (const console::Failure& f) {
    say(stderr, "proplex: cannot write the sample books in %s: %s %s\n", dir.c_str(), f.what(), f.detail.c_str());
    return false;
  }
  say(stderr, "proplex: sample books made in %s\n", dir.c_str());
  return true;
}

int demo(const host::Options& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.demo_dir, ec);
  BoundFolder books;
  if (!bind_folder("--demo", o.demo_dir, books)) return kBadUsage;
  if (!has_books(*books.disk) && !may_be_written(books, "proplex: cannot make the sample books: ")) return kBadUsage;
  if (!make_demo(o.demo_dir, *books.disk)) return 1;
  return run_screen(o, books);
}

}  // namespace

const Command kDemo = {host::Action::kDemo, "--demo", demo};

}  // namespace app::commands
