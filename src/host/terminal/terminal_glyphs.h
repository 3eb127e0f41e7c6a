// What each of the 256 codes shows as on the terminal: its own character
// where the locale's character set has it in one column, else the
// terminal's line drawing, else an ASCII stand-in (a bullet never shows as
// a letter).
#pragma once
#include <array>
#include <string>

#include "host/terminal/terminal_screen.h"

namespace host {

// Fills glyphs (what a frame sends for each code) and frame_glyphs (the
// same in the frame left behind at the end, which has no line drawing).
// utf8: the locale's character set is UTF-8; acsc: the terminal's pairs of
// line-drawing names and characters, or null when it has no alternate set.
void choose_glyphs(bool utf8, const char* acsc, std::array<term::GlyphBytes, 256>& glyphs,
                   std::array<std::string, 256>& frame_glyphs);

}  // namespace host
