// Placeholder until the terminal front end is built: no screen, no keys.
#include "pc/terminal.h"

#include "pc/machine.h"

namespace pc {

struct Terminal::Impl {
  TerminalOptions options;
};

Terminal::Terminal(const TerminalOptions& options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }
Terminal::~Terminal() = default;
bool Terminal::monochrome() const { return impl_->options.mono; }
SoundSink* Terminal::sound() { return nullptr; }
void Terminal::poll(Machine&) {}
void Terminal::wait(Machine& pc, Wait, int64_t until_ns) { pc.clock().advance_to(until_ns); }
void Terminal::finish(Machine&) {}

}  // namespace pc
