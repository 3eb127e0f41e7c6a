// The terminal front end: shows the active video page in a real terminal
// through its own screen writer over the terminal's terminfo description,
// and turns the terminal's keys into PC keys.
#pragma once
#include <memory>
#include <string>

#include "pc/frontend.h"

namespace pc {
class Machine;
}

namespace host {

using pc::FrontEnd;
using pc::Machine;
using pc::SoundSink;

struct TerminalOptions {
  bool mono = false;    // --mono: a monochrome adapter whatever the terminal can do
  bool center = true;   // in a larger window the screen stands in its middle; false: its top left corner
  std::string title;    // the window's title while the program runs, where the terminal has one; empty: none
};

// Thrown out of the program when it must end at once: SIGTERM, SIGHUP or
// SIGINT arrived, or the terminal went away (signal is then SIGHUP). No
// program code catches it; main gives the terminal back and ends.
struct TerminalStop {
  int signal;
};

class Terminal final : public FrontEnd {
 public:
  // Takes over the terminal; the destructor gives it back. Throws
  // std::runtime_error when there is no terminal to take.
  explicit Terminal(const TerminalOptions& options);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // True when the machine must be a monochrome one (--mono, or no colours).
  bool monochrome() const;
  // Rings the terminal's bell (the speaker's sound where there is no other).
  void ring_bell();

  void poll(Machine& pc) override;
  void wait(Machine& pc, Wait why, int64_t until_ns) override;

  // At the program's end: gives the terminal back and leaves the last screen
  // visible in it, with the shell's prompt below.
  void finish(Machine& pc);
  // The file that standard error goes to while the screen is up.
  const std::string& log_path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
