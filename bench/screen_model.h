// A small model of an xterm screen: enough of the control sequences that a
// curses program and vim send to know which character stands in each cell
// and where the cursor is, so that the harness can wait for screen texts.
// Colours and modes are read and dropped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class ScreenModel {
 public:
  ScreenModel(int rows, int cols);

  void feed(std::string_view bytes);

  // Text of the cells as UTF-8; rows and columns count from 1.
  std::string row(int r) const;
  std::string text_at(int r, int c, int len) const;
  bool contains(std::string_view text) const;
  int cursor_row() const { return cur_r_ + 1; }
  int cursor_col() const { return cur_c_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  // True while the program has asked for application cursor keys.
  bool app_cursor_keys() const { return app_cursor_; }
  // Cells that differ from another model of the same size.
  int cells_differing(const ScreenModel& other) const;

 private:
  void put(char32_t ch);
  void control(uint8_t b);
  void csi(char final, std::string_view params);
  void esc(uint8_t b);
  void line_feed();
  void scroll_up(int top, int bottom, int n);
  void scroll_down(int top, int bottom, int n);
  void clear_cells(int r, int c0, int c1);
  char32_t& cell(int r, int c) { return cells_[static_cast<size_t>(r * cols_ + c)]; }
  char32_t cell(int r, int c) const { return cells_[static_cast<size_t>(r * cols_ + c)]; }

  int rows_, cols_;
  std::vector<char32_t> cells_;
  int cur_r_ = 0, cur_c_ = 0;
  int saved_r_ = 0, saved_c_ = 0;
  int top_ = 0, bottom_;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  bool app_cursor_ = false;
  bool dec_graphics_ = false;
  char32_t last_ = U' ';

  // Parser state.
  enum class State { kGround, kEsc, kEscCharset, kCsi, kOsc, kOscEsc, kString } state_ = State::kGround;
  std::string params_;
  uint32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace bench
