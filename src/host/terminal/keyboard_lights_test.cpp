// Tests of the console's lock keys: nothing to read on any other terminal,
// and on a real Linux virtual console Num Lock switched and read back.
#include "host/terminal/keyboard_lights.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>

namespace host {
namespace {

TEST(KeyboardLights, AnyOtherTerminalOrFileHasNone) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct Case {
    const char* label;
    int fd;
  };
  for (const Case& c : {Case{"a pseudo-terminal", slave}, Case{"a file", fileno(file)}, Case{"no file", -1}}) {
    SCOPED_TRACE(c.label);
    int locks = -1;
    EXPECT_FALSE(read_console_locks(c.fd, locks));
    EXPECT_EQ(locks, -1);
    set_console_num_lock(c.fd, true);  // does nothing there
  }
  std::fclose(file);
  close(slave);
  close(master);
}

// Only a machine with a Linux virtual console can run it.
TEST(LinuxConsole, NumLockIsSwitchedAndReadBack) {
  int fd = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  int before = 0;
  if (fd < 0 || !read_console_locks(fd, before)) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "no Linux virtual console here (/dev/tty0)";
  }
  for (bool on : {!(before & K_NUMLOCK), static_cast<bool>(before & K_NUMLOCK)}) {
    SCOPED_TRACE(on ? "on" : "off");
    set_console_num_lock(fd, on);
    int now = 0;
    ASSERT_TRUE(read_console_locks(fd, now));
    EXPECT_EQ((now & K_NUMLOCK) != 0, on);
    EXPECT_EQ(now & K_CAPSLOCK, before & K_CAPSLOCK) << "Caps Lock changed with Num Lock";
  }
  close(fd);
}

}  // namespace
}  // namespace host
