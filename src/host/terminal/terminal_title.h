// The window's title while the program runs: the bytes that set it and the
// bytes that put back the title from before, chosen from the terminal's type
// and its description. The title names the books, so it comes from a folder's
// name: no byte of it reaches the terminal as a control.
#pragma once
#include <string>
#include <string_view>

namespace host::term {

// What a terminal has for a title.
struct TitleCaps {
  std::string term;           // its type, as TERM names it
  bool hs = false;            // its description has a status line...
  std::string tsl, fsl, dsl;  // ...and these to go to it (tsl's column given), back, and blank it
};

struct TitleBytes {
  std::string set;       // at the start, and again back from a stop
  std::string put_back;  // at every end, and at a stop
};

// The xterm family (xterm, tmux, screen, rxvt and the VTE ones): a title by
// OSC 2, and a stack that keeps the title from before.
bool xterm_family(std::string_view term);

// The title as it may be sent: every byte that is not a printable character
// of the locale's character set (UTF-8, else ASCII) becomes '?'.
std::string printable_title(std::string_view title, bool utf8);

// Nothing where the terminal has no title or the title is empty. A status
// line of the description comes before OSC 2; the xterm family's title is
// put back from its stack, another status line is blanked.
TitleBytes title_bytes(std::string_view title, const TitleCaps& caps, bool utf8);

}  // namespace host::term
