// Whether Ctrl+Z can stop the program: only a shell with job control can
// give it the terminal back. The kernel stops no process group that such a
// shell does not watch (an orphaned group: no member has its parent in
// another group of the session), and no shell waits on a session's leader
// (the terminal's own program, as with xterm -e or a tmux pane's command).
// Async-signal-safe: the handler of Ctrl+Z asks.
#pragma once
#include <sys/types.h>

namespace host::signals {

struct ProcessIds {
  pid_t pid = 0, parent = 0, group = 0, session = 0;
};

// The ids of a process, from /proc/PID/stat; false where it cannot be read.
bool read_process_ids(pid_t pid, ProcessIds& out);

// The rule over a way to look a process up (bool look(pid_t, ProcessIds&)):
// not the session's leader, and on the line of parents within its group one
// whose parent is in another group of the same session. A line that cannot
// be read counts as none.
template <typename Lookup>
bool stoppable(const ProcessIds& self, Lookup&& look) {
  if (self.pid == self.session) return false;
  ProcessIds at = self;
  for (int hops = 0; hops < 64 && at.parent > 0; ++hops) {
    ProcessIds parent;
    if (!look(at.parent, parent) || parent.session != self.session) return false;
    if (parent.group != self.group) return true;
    at = parent;
  }
  return false;
}

// The rule for this process, as it stands now.
bool can_be_stopped();

}  // namespace host::signals
