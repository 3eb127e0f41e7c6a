// What the terminal shows, and the bytes that change it: the one writer of
// the terminal's cells. It remembers the cells on the terminal, its
// rendition and its cursor from frame to frame, so a frame sends only the
// cells that changed, sets a rendition once for a run of cells and leaves it
// set for the next frame, and moves the cursor the cheapest way the
// terminal's description offers. The description comes as plain strings,
// so tests check the bytes without a terminal.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/terminal/terminal_style.h"

namespace host::term {

// The terminal's capabilities, as its description spells them; empty where it has none.
struct Caps {
  std::string cup;                      // cursor to row %p1, column %p2 (required)
  std::string home;                     // cursor to the top left corner
  std::string hpa, vpa;                 // to a column, to a row
  std::string cub1, cr;                 // one column back, to column 0
  std::string cub, cuf, cuu, cud;       // n columns back, forward; n rows up, down
  std::string sgr0, bold, blink, rev, smul;
  std::string setaf, setab;             // colours, where the depth has them
  std::string smacs, rmacs;             // line drawing on and off
  std::string ech, el;                  // erase n characters; to the end of the line
  std::string clear;
  bool bce = false;                     // erasing fills with the current background
  bool am = true, xenl = true;          // automatic margins; the newline glitch
  bool msgr = true;                     // safe to move with a rendition set
};

// Loads the description of the terminal that TERM names, for the terminal
// on fd; false when there is none. unload_description() lets it go.
bool load_description(int fd);
void unload_description();
// The capabilities of the description loaded.
Caps caps_of_description();

// How one code is shown: its bytes, and whether they are line-drawing characters.
struct GlyphBytes {
  std::string text = " ";
  bool line_drawing = false;
};

class ScreenWriter {
 public:
  ScreenWriter(Caps caps, Depth depth, const std::array<GlyphBytes, 256>& glyphs);

  // The terminal's size, rows and columns. Its contents are then no longer
  // known, as after forget().
  void resize(int rows, int cols);
  // The terminal's contents are no longer known (start, resize, back from a
  // stop): the next frame clears the screen and draws every cell.
  void forget();
  // Where a frame's first cell stands on the terminal (row and column from
  // 0), and whether the cells around the frame are its border, which a
  // frame that clears shows blank in the normal look, as the PC's border is;
  // otherwise they are left as the clear leaves them. As after forget().
  void place(int top, int left, bool border);
  int top() const { return top_; }
  int left() const { return left_; }
  // Appends to out what makes the terminal show the cells, rows of
  // pc::kColumns PC cells (character in the low byte, attribute in the high),
  // from the place set. Only the rows in `rows` (bit r: row r) can differ
  // from the last frame's; a row the terminal may not show as sent is looked
  // at all the same.
  void frame(const std::vector<uint16_t>& cells, std::string& out, uint32_t rows = ~uint32_t{0});
  // Appends the cheapest move of the cursor to the terminal's (row, col), from 0.
  void move_to(int row, int col, std::string& out);
  // Appends what ends every rendition, for text that is not the screen's.
  void plain(std::string& out);

 private:
  struct Look {  // what a cell looks like: blanks differ only in what shows of them
    uint8_t code = ' ';
    Style style;
    bool operator==(const Look&) const = default;
  };
  struct Rendition {
    Style style;
    bool line_drawing = false;
    bool operator==(const Rendition&) const = default;
  };

  Look look_of(uint16_t cell) const;
  bool blank(const Look& look) const;
  Rendition rendition_for(const Look& look) const;
  void set_rendition(const Rendition& want, std::string& out);
  void clear(int frame_rows, std::string& out);
  bool erase_run(int row, int col, const std::vector<uint16_t>& cells, std::string& out);
  void put(int row, int col, const Look& look, std::string& out);
  bool horizontal(int row, int from_col, int to_col, std::string& move) const;
  const std::string& param(const std::string& cap, int a, int b = 0) const;
  size_t at(int row, int col) const { return static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col); }

  Caps caps_;
  Depth depth_;
  std::array<GlyphBytes, 256> glyphs_;
  int rows_ = 0, cols_ = 0;       // the terminal's size
  int top_ = 0, left_ = 0;        // where a frame's first cell stands
  bool border_ = false;           // the cells around a frame are shown blank
  std::vector<Look> shown_;       // what each cell of the terminal shows
  std::vector<bool> known_;       // whether shown_ holds it
  std::vector<uint16_t> sent_;    // the PC cell shown_ was made from, where known
  bool cleared_ = false;          // false: the next frame starts with a clear
  Rendition rendition_;           // the terminal's rendition, when rendition_known_
  bool rendition_known_ = false;
  int row_ = 0, col_ = 0;         // the cursor, where known
  bool row_known_ = false, col_known_ = false;
  // The rows of the last frame whose every cell the terminal shows as sent,
  // and that frame's cells: a row unchanged since is passed over whole.
  std::vector<uint16_t> last_cells_;
  std::vector<char> row_current_;
  // Each capability with its parameters is worked out once: the clock's
  // frame each second moves the cursor to the same few places.
  struct ParamKey {
    const std::string* cap;
    int a, b;
    bool operator==(const ParamKey&) const = default;
  };
  struct ParamHash {
    size_t operator()(const ParamKey& k) const {
      return std::hash<const void*>()(k.cap) ^ (static_cast<size_t>(static_cast<uint32_t>(k.a)) << 20) ^
             static_cast<size_t>(static_cast<uint32_t>(k.b));
    }
  };
  mutable std::unordered_map<ParamKey, std::string, ParamHash> params_;
};

}  // namespace host::term
