// Tests of whether Ctrl+Z can stop the program: the rule over tables of
// processes, then real processes set out as a terminal, a shell with job
// control, a shell without and an orphan would leave them.
#include "host/terminal/terminal_job_control.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host::signals {
namespace {

TEST(JobControl, TheRuleOverTheLineOfParents) {
  struct Case {
    const char* label;
    std::vector<ProcessIds> others;  // pid, parent, group, session
    ProcessIds self;
    bool want;
  };
  const Case cases[] = {
      {"started by a shell with job control: a group of its own", {{10, 1, 10, 10}}, {20, 10, 20, 10}, true},
      {"in a pipeline of that shell", {{10, 1, 10, 10}, {19, 10, 19, 10}}, {20, 10, 19, 10}, true},
      {"under a make that the shell started", {{10, 1, 10, 10}, {15, 10, 15, 10}, {17, 15, 15, 10}},
       {20, 17, 15, 10}, true},
      {"the session's leader (xterm -e, a tmux pane's command)", {{5, 1, 5, 5}}, {10, 5, 10, 10}, false},
      {"under a shell without job control that leads the session", {{10, 1, 10, 10}}, {20, 10, 10, 10}, false},
      {"orphaned: its parent outside the session", {{1, 0, 1, 1}}, {20, 1, 20, 10}, false},
      {"a parent that cannot be read", {}, {20, 10, 20, 10}, false},
      {"a line that never leaves the group", {{11, 12, 11, 10}, {12, 11, 11, 10}}, {20, 11, 11, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<pid_t, ProcessIds> table;
    for (const ProcessIds& p : c.others) table[p.pid] = p;
    auto look = [&table](pid_t pid, ProcessIds& out) {
      auto it = table.find(pid);
      if (it == table.end()) return false;
      out = it->second;
      return true;
    };
    EXPECT_EQ(stoppable(c.self, look), c.want);
  }
}

TEST(JobControl, ReadsTheIdsOfARealProcess) {
  ProcessIds me;
  ASSERT_TRUE(read_process_ids(getpid(), me));
  EXPECT_EQ(me.pid, getpid());
  EXPECT_EQ(me.parent, getppid());
  EXPECT_EQ(me.group, getpgrp());
  EXPECT_EQ(me.session, getsid(0));
  ProcessIds none;
  EXPECT_FALSE(read_process_ids(0x7FFFFFF0, none));
}

// Runs steps in a process of a session of its own, each step in a child of
// the one before; the last says what can_be_stopped() found: 1 or 0, or -1
// when the processes could not be set out.
int in_new_session(const std::vector<std::function<void()>>& steps) {
  int result[2];
  if (pipe(result) != 0) return -1;
  pid_t leader = fork();
  if (leader == 0) {
    close(result[0]);
    if (setsid() < 0) _exit(1);
    for (const auto& step : steps) {
      pid_t child = fork();
      if (child < 0) _exit(1);
      if (child > 0) {  // waits for its own, then ends
        int status = 0;
        waitpid(child, &status, 0);
        _exit(0);
      }
      step();
    }
    char said = can_be_stopped() ? '1' : '0';
    if (write(result[1], &said, 1) != 1) _exit(1);
    _exit(0);
  }
  close(result[1]);
  char said = 0;
  ssize_t n = read(result[0], &said, 1);
  close(result[0]);
  int status = 0;
  waitpid(leader, &status, 0);
  return n == 1 ? said - '0' : -1;
}

TEST(JobControl, RealProcessesSetOutAsShellsAndTerminalsLeaveThem) {
  auto own_group = [] { setpgid(0, 0); };
  auto same_group = [] {};
  // The parent ends and this one waits to be handed to a reaper outside the session.
  auto orphaned = [] {
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child > 0) _exit(0);
    while (getppid() == parent) usleep(1000);
  };
  struct Case {
    const char* label;
    std::vector<std::function<void()>> steps;  // from the session's leader down
    int want;
  };
  const Case cases[] = {
      {"the session's leader itself", {}, 0},
      {"a group of its own under the leader, as a shell with job control starts it", {own_group}, 1},
      {"in its parent's group, which a shell with job control started", {own_group, same_group}, 1},
      {"in the leader's group, as a shell without job control starts it", {same_group}, 0},
      {"orphaned: its group's only line of parents left the session", {own_group, orphaned}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(in_new_session(c.steps), c.want);
  }
}

}  // namespace
}  // namespace host::signals
