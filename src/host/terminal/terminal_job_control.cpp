// Whether Ctrl+Z can stop the program, read from /proc with calls that a
// signal handler may make: open, read, close, no allocation.
#include "host/terminal/terminal_job_control.h"

#include <fcntl.h>
#include <unistd.h>

namespace host::signals {

namespace {

// The number at *p, moving past it and one blank after; false where there is none.
bool take_number(const char*& p, const char* end, pid_t& out) {
  long n = 0;
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
  if (p == start || p == end || *p != ' ') return false;
  ++p;
  out = static_cast<pid_t>(n);
  return true;
}

}  // namespace

bool read_process_ids(pid_t pid, ProcessIds& out) {
  char path[32] = "/proc/";
  char digits[16];
  int n = 0;
  for (unsigned long v = static_cast<unsigned long>(pid); n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  int at = 6;
  while (n > 0) path[at++] = digits[--n];
  for (const char* s = "/stat"; *s;) path[at++] = *s++;
  path[at] = 0;

  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  ssize_t got = read(fd, buf, sizeof buf);
  close(fd);
  if (got <= 0) return false;
  // "pid (name) state parent group session ...": the name may hold anything,
  // so the fields are read from its last parenthesis on.
  const char* end = buf + got;
  const char* p = end;
  while (p > buf && p[-1] != ')') --p;
  if (p == buf || end - p < 4 || p[0] != ' ' || p[2] != ' ') return false;
  p += 3;
  out.pid = pid;
  return take_number(p, end, out.parent) && take_number(p, end, out.group) && take_number(p, end, out.session);
}

bool can_be_stopped() {
  ProcessIds self{getpid(), getppid(), getpgrp(), getsid(0)};
  return stoppable(self, read_process_ids);
}

}  // namespace host::signals
