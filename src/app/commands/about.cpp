// -h, --help and -V, --version: the help text or the version on standard
// output, and exit. Exit status 0.
#include <cstdio>

#include "app/commands/commands.h"

#ifndef PROPLEX_VERSION
#define PROPLEX_VERSION "3.0"
#endif

namespace app::commands {
namespace {

int help(const host::Options&) {
  std::fputs(host::kHelpText, stdout);
  return 0;
}

int version(const host::Options&) {
  std::printf("proplex %s\n", PROPLEX_VERSION);
  return 0;
}

}  // namespace

const Command kHelp = {host::Action::kHelp, "--help", help};
const Command kVersion = {host::Action::kVersion, "--version", version};

}  // namespace app::commands
