// proplex: reads the command line and runs the command it asks for, found
// in the table of commands (app/commands/): the screen on the books, the
// sample books, the CSV export, a report printed, a year closed, the count
// repaired, the help or the version.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "host/options.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

host::Environment environment() {
  host::Environment e;
  e.home = env("HOME");
  std::error_code ec;
  e.cwd = std::filesystem::current_path(ec).string();
  e.printer = env("PROPLEX_PRINTER");
  e.data = env("PROPLEX_DATA");
  e.no_color = env("NO_COLOR");
  return e;
}

// What the command line asks, done: the exit status.
int run(const host::Parsed& parsed) {
  const app::commands::Command* command = app::commands::command_for(parsed.action);
  if (!command) return app::commands::usage_error(parsed.error);
  return command->run(parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit (ulimit -f) a write is to fail with EFBIG, which
  // the program tells like a full disk, not to end it with the books half
  // written and the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
  // Whatever is thrown and not caught on its way (memory that ran out, a
  // fault of a library) ends the program with a line, never an abort.
  try {
    return run(host::parse_options(std::vector<std::string>(argv, argv + argc), environment()));
  } catch (const std::bad_alloc&) {
    std::fputs("proplex: out of memory\n", stderr);
  } catch (const std::exception& e) {
    app::commands::say(stderr, "proplex: %s\n", e.what());
  } catch (...) {
    std::fputs("proplex: an unexpected failure ended the program\n", stderr);
  }
  return 1;
}
