// The table of the commands: main looks the command up here by what the
// command line asks for.
#include "app/commands/commands.h"

namespace app::commands {

const std::vector<const Command*>& command_table() {
  static const std::vector<const Command*> table = {&kScreen,  &kDemo,   &kExport, &kPrint, &kCloseYear,
                                                    &kRepair,  &kImport, &kHelp,   &kVersion};
  return table;
}

const Command* command_for(host::Action action) {
  for (const Command* c : command_table())
    if (c->action == action) return c;
  return nullptr;
}

}  // namespace app::commands
