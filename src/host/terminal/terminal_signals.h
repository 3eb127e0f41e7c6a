// The terminal front end's signal handlers and the few values they share
// with it. A handler touches nothing else: the signal that asks for an end,
// the resize and continue flags, and the terminal modes and bytes that give
// the terminal back, prepared while the screen went up. A handler also
// writes a byte to a pipe that the front end's sleep watches, so one ends the
// sleep even when it came just before it. Only async-signal-safe calls run
// in a handler.
#pragma once
#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <string>

namespace host::signals {

extern volatile sig_atomic_t g_stop_signal;  // the end asked for, taken by the front end
extern volatile sig_atomic_t g_first_stop;   // stays set once an end is asked for
extern volatile sig_atomic_t g_resized;
extern volatile sig_atomic_t g_continued;
extern volatile sig_atomic_t g_gave_back;    // Ctrl+Z gave the terminal back before the stop
extern termios g_saved_tty;     // the terminal's modes before the program
extern termios g_program_tty;   // the program's own
extern bool g_have_tty;

// What a handler writes to give the terminal back (a crash, Ctrl+Z); empty
// once the front end has given it back itself.
void set_reset_bytes(const std::string& bytes);

// Installs the handlers of the stop signals (an orderly end at the next
// look, or at once when the program never looks), of a resize, Ctrl+Z and
// its return, and of a crash; restore() puts back what was there.
void install();
void restore();

// ppoll on fds until one is ready, the timeout passes (null: none) or one of
// the signals above arrives; returns at once when one already has (0, as
// for a timeout). As ppoll otherwise: -1 with EINTR after a signal.
int sleep_unless_signalled(pollfd* fds, nfds_t n, const timespec* timeout);
// The terminal went away: the program ends as at a hang-up, and the
// kernel's or the shell's hang-up that follows changes nothing.
void ending();

}  // namespace host::signals
