// The lock keys of a Linux virtual console. There the terminal sends no key
// for Caps Lock or Num Lock: the console keeps their state, which is read
// and set here so that the PC's keyboard flags follow the real keys.
#pragma once

namespace host {

// The lock keys (K_CAPSLOCK, K_NUMLOCK of linux/kd.h) of the console on fd,
// from the keyboard's lock state or else its lights; false when fd is no
// Linux virtual console.
bool read_console_locks(int fd, int& locks);

// Switches the console's Num Lock on fd, keeping its other locks.
void set_console_num_lock(int fd, bool on);

}  // namespace host
