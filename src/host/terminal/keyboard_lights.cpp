// The lock keys of a Linux virtual console, through its keyboard ioctls.
#include "host/terminal/keyboard_lights.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace host {

bool read_console_locks(int fd, int& locks) {
  unsigned char v = 0;
  if (ioctl(fd, KDGKBLED, &v) == 0) {
    locks = v & 0x07;
    return true;
  }
  if (ioctl(fd, KDGETLED, &v) == 0) {
    // The lights have their own bits: LED_CAP and LED_NUM.
    locks = ((v & LED_CAP) ? K_CAPSLOCK : 0) | ((v & LED_NUM) ? K_NUMLOCK : 0);
    return true;
  }
  return false;
}

void set_console_num_lock(int fd, bool on) {
  unsigned char v = 0;
  if (ioctl(fd, KDGKBLED, &v) != 0) return;
  unsigned long flags = (v & 0x77u & ~static_cast<unsigned>(K_NUMLOCK)) | (on ? K_NUMLOCK : 0u);
  ioctl(fd, KDSKBLED, flags);
}

}  // namespace host
