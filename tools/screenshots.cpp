// Makes the README's pictures from the program's own screen cells: each
// screen is reached by a key script on the headless PC (sample books, the
// virtual clock's fixed date), and its 80 x 25 cells become an SVG with the
// PC's sixteen colours and its code page 437 glyphs.
//   screenshots DIR           writes DIR/*.svg
//   screenshots --check DIR   fails when a picture in DIR is not the current screen
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "app/program.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/filesystem.h"
#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/printer.h"

namespace {

constexpr int kCols = 80, kRows = 25;
constexpr int kCellW = 10, kCellH = 20;

// The colour adapter's palette, by attribute nibble.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

struct Shot {
  const char* name;
  const char* title;
  std::function<void(pc::Headless&)> script;
};

const Shot kShots[] = {
    {"title", "The title screen", [](pc::Headless&) {}},
    {"menu", "The main menu", [](pc::Headless& k) { k.enter(); }},
    {"entry", "The data entry screen with a unit",
     [](pc::Headless& k) { k.enter().type("1").enter().type("V").type("MAPLE ST 12 A").enter().type("Y").type("N"); }},
    {"calc", "The calculator with its tape",
     [](pc::Headless& k) { k.enter().type("4").enter().type("950+925+1400+1150-312.40="); }},
};

std::string escaped(char32_t c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return pc::utf8(c);
  }
}

std::string svg_of(pc::Machine& m, const char* title) {
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kCols * kCellW << "\" height=\"" << kRows * kCellH
      << "\" viewBox=\"0 0 " << kCols * kCellW << " " << kRows * kCellH << "\" role=\"img\">\n"
      << "<title>" << title << "</title>\n"
      << "<style>text{font-family:'DejaVu Sans Mono',Consolas,monospace;font-size:16px}</style>\n"
      // The black of the whole screen first, under every cell.
      << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int r = 1; r <= kRows; ++r) {
    const std::string chars = pc::screen_chars(m, r, 1, kCols);
    auto attr = [&](int c) { return pc::screen_attr(m, r, c); };
    // Backgrounds, one rectangle per run of a colour.
    for (int c = 1; c <= kCols;) {
      int bg = (attr(c) >> 4) & 7, end = c;
      while (end <= kCols && ((attr(end) >> 4) & 7) == bg) ++end;
      if (bg != 0) {
        out << "<rect x=\"" << (c - 1) * kCellW << "\" y=\"" << (r - 1) * kCellH << "\" width=\""
            << (end - c) * kCellW << "\" height=\"" << kCellH << "\" fill=\"" << kPalette[bg] << "\"/>\n";
      }
      c = end;
    }
    // Text, one element per word of one colour, stretched to its cells, so
    // that every glyph stands in its own cell whatever the font.
    for (int c = 1; c <= kCols;) {
      auto glyph = [&](int col) {
        uint8_t code = static_cast<uint8_t>(chars[static_cast<size_t>(col - 1)]);
        return code == 0 || code == 0xFF ? char32_t(' ') : pc::cp437_to_unicode(code);
      };
      if (glyph(c) == ' ') {
        ++c;
        continue;
      }
      int fg = attr(c) & 15, end = c;
      std::string word;
      while (end <= kCols && glyph(end) != ' ' && (attr(end) & 15) == fg) word += escaped(glyph(end++));
      out << "<text x=\"" << (c - 1) * kCellW << "\" y=\"" << r * kCellH - 5 << "\" textLength=\""
          << (end - c) * kCellW << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" << kPalette[fg] << "\">" << word
          << "</text>\n";
      c = end;
    }
  }
  out << "</svg>\n";
  return out.str();
}

std::string picture(const Shot& shot) {
  pc::VirtualClock clock;
  pc::MemoryFileSystem fs;
  pc::MemoryPrinter printer;
  pc::Headless keys;
  pc::Machine machine(clock, fs, printer, pc::Machine::Options{});
  machine.set_front_end(&keys);
  app::Program program(machine);
  app::write_demo_books(program.con);
  shot.script(keys);
  try {
    app::run(program);
  } catch (const pc::ScriptEnd&) {
  }
  return svg_of(machine, shot.title);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: screenshots [--check] DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  int stale = 0;
  for (const Shot& shot : kShots) {
    const std::string path = dir + "/" + shot.name + ".svg";
    const std::string svg = picture(shot);
    if (check) {
      if (slurp(path) != svg) {
        std::fprintf(stderr, "%s is not the current screen: run 'make screenshots'\n", path.c_str());
        ++stale;
      }
      continue;
    }
    std::ofstream out(path, std::ios::binary);
    out << svg;
    if (!out.flush()) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return stale ? 1 : 0;
}
