// Direct video: writing texts and attributes straight into the active
// video page, as the program does instead of going through the console.
#include "devices/video.h"

#include <algorithm>

#include "pc/bios.h"

namespace devices {
namespace {

// Reads and writes character cells directly in the emulated PC's video memory, two bytes a cell,
// character first and attribute second. The routines add a page's start address to a byte offset,
// which comes from row and column arguments or from a cursor kept in the BIOS data. Finding the
// page start also runs the adapter detection when it has not been done, so callers need no set-up
// call. Text, frames and fills end in put_char, which handles attribute 255; the other routines
// access the memory themselves. Cursor positions are read but never written here.
constexpr uint8_t kFrames[5][6] = {
    // horizontal, vertical, top left, top right, bottom left, bottom right
    {0, 0, 0, 0, 0, 0},
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
    {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
    {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
};

// Linear address of a page's start: segment + page × (page size ÷ 16) paragraphs.
uint32_t page_start(Console& con, int page) {
  // Must come before the segment is read on the next line, because VIDINIT sets it.
  if (!con.video.detected) VIDINIT(con);
  // With pages of 4096 bytes, page 2 of segment B800 starts 512 paragraphs further on, at BA00,
  // linear address BA000.
  uint32_t para = con.video.segment + static_cast<uint32_t>(page & 0xFF) * (con.pc.peek16(pc::kBiosPageSize) / 16u);
  // The sum is cut to 16 bits, as a segment register would hold it.
  return (para & 0xFFFF) * 16u;
}

int columns(Console& con) { return con.pc.peek16(pc::kBiosColumns); }

// Byte offset of (row, col), both from 1.
uint32_t offset(Console& con, int row, int col) {
  // Only the low bytes of row and column count. On 80 columns, row 2, column 1 gives 160, the
  // first byte after row 1.
  return static_cast<uint32_t>((((row & 0xFF) - 1) * columns(con) + ((col & 0xFF) - 1)) * 2);
}

// Byte offset of a page's cursor.
uint32_t cursor_offset(Console& con, int page) {
  // The BIOS keeps two bytes for each page, column then row, both counted from 0, so nothing is
  // subtracted as it is in offset.
  int col = con.pc.peek(pc::kBiosCursorPos + 2 * page);
  int row = con.pc.peek(pc::kBiosCursorPos + 2 * page + 1);
  return static_cast<uint32_t>((row * columns(con) + col) * 2);
}

int active_page(Console& con) { return con.pc.peek(pc::kBiosActivePage); }

// Page -1 (the whole 16-bit value) selects the active page.
int page_whole(Console& con, int page) { return static_cast<int16_t>(page) == -1 ? active_page(con) : (page & 0xFF); }
// Page whose low byte is 255 selects the active page.
int page_low(Console& con, int page) { return (page & 0xFF) == 0xFF ? active_page(con) : (page & 0xFF); }

void put_char(Console& con, uint32_t addr, uint8_t ch, int attr) {
  con.pc.poke(addr, ch);
  // Only the low byte is compared, so -1 leaves the old attribute in place just as 255 does.
  if ((attr & 0xFF) != 0xFF) con.pc.poke(addr + 1, static_cast<uint8_t>(attr));
}

void write_run(Console& con, uint32_t addr, std::string_view text, int attr) {
  for (char ch : text) {
    put_char(con, addr, static_cast<uint8_t>(ch), attr);
    addr += 2;
  }
}

}  // namespace

void VIDINIT(Console& con) {
  auto& v = con.video;
  if (v.detected) return;
  // The emulated adapter answers the display combination call as a VGA
  // (monochrome or colour display), which needs no retrace timing.
  v.segment = pc::kColourVideoSegment;
  v.retrace_port = 0;
  if (con.pc.peek(pc::kBiosCrtcPort) == pc::kCrtcMono) {
    v.segment = pc::kMonoVideoSegment;
    // The non-zero value also marks the detection as done, which ends later calls at the top.
    v.detected = 7;
  } else {
    v.detected = 8;
  }
}

void VIDPRINT(Console& con, std::string_view text, int attr, int page) {
  int p = page_whole(con, page);
  write_run(con, page_start(con, p) + cursor_offset(con, p), text, attr);
}

void VIDWRITE(Console& con, std::string_view text, int attr) {
  // The cursor comes from the active page but the cells from page 0, so the two differ whenever
  // another page is active.
  write_run(con, page_start(con, 0) + cursor_offset(con, active_page(con)), text, attr);
}

void VIDROWS(Console& con, const std::string* rows, int count, int first, int width, int attr) {
  uint32_t row_start = page_start(con, 0) + cursor_offset(con, 0);
  uint32_t stride = static_cast<uint32_t>(columns(con) * 2);
  for (int i = 0; i < (count & 0xFF); ++i, row_start += stride) {
    const std::string& s = rows[i];
    // With first 5 and width 4, p runs from 4 to 7, and "abcdef" shows as "ef" and two blanks. A
    // first of 0 starts p at -1 and gives one leading blank.
    int p = (first & 0xFF) - 1, end = p + (width & 0xFF);
    uint32_t addr = row_start;
    // Positions outside the string (before its start, or past its end) are blanks.
    for (; p < end; ++p, addr += 2) {
      bool inside = p >= 0 && p < static_cast<int>(s.size());
      put_char(con, addr, inside ? static_cast<uint8_t>(s[static_cast<size_t>(p)]) : ' ', attr);
    }
  }
}

void VIDBOX(Console& con, int top, int left, int bottom, int right, int style, int attr, int page) {
  uint32_t base = page_start(con, page_whole(con, page));
  uint8_t s = static_cast<uint8_t>(style);
  uint8_t f[6];
  // Styles 1 to 4 pick a row of the table; any other byte fills all six places, so the drawing
  // below needs no special case.
  for (int i = 0; i < 6; ++i) f[i] = (s >= 1 && s <= 4) ? kFrames[s][i] : s;
  put_char(con, base + offset(con, top, left), f[2], attr);
  for (int c = (left & 0xFF) + 1; c < (right & 0xFF); ++c) put_char(con, base + offset(con, top, c), f[0], attr);
  put_char(con, base + offset(con, top, right), f[3], attr);
  for (int r = (top & 0xFF) + 1; r < (bottom & 0xFF); ++r) {
    put_char(con, base + offset(con, r, left), f[1], attr);
    put_char(con, base + offset(con, r, right), f[1], attr);
  }
  // The bottom edge is drawn last, so in a box of a single row its characters replace those of the
  // top.
  put_char(con, base + offset(con, bottom, left), f[4], attr);
  for (int c = (left & 0xFF) + 1; c < (right & 0xFF); ++c) put_char(con, base + offset(con, bottom, c), f[0], attr);
  put_char(con, base + offset(con, bottom, right), f[5], attr);
}

void VIDFILL(Console& con, int top, int left, int bottom, int right, int attr, int page) {
  uint32_t base = page_start(con, page_low(con, page));
  // Both bounds are included, and a bottom above the top fills nothing. The counter is an int, so
  // a bound of 255 still ends the loop.
  for (int r = top & 0xFF; r <= (bottom & 0xFF); ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF); ++c) put_char(con, base + offset(con, r, c), ' ', attr);
}

void VIDCLEOL(Console& con, int attr) {
  int p = active_page(con);
  uint32_t addr = page_start(con, p) + cursor_offset(con, p);
  // This column counts from 0: at 40 on an 80-column row, the loop blanks 40 cells, the cursor's
  // own included.
  int col = con.pc.peek(pc::kBiosCursorPos + 2 * p);
  for (int c = col; c < columns(con); ++c, addr += 2) put_char(con, addr, ' ', attr);
}

void VIDATTR(Console& con, int top, int left, int bottom, int right, int attr, int page) {
  uint32_t base = page_start(con, page_low(con, page));
  for (int r = top & 0xFF; r <= (bottom & 0xFF); ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF); ++c) con.pc.poke(base + offset(con, r, c) + 1, static_cast<uint8_t>(attr));
}

void VIDSAVE(Console& con, int top, int left, int bottom, int right, std::vector<uint16_t>& buffer) {
  uint32_t base = page_start(con, 0);
  buffer.clear();
  for (int r = top & 0xFF; r <= (bottom & 0xFF); ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF); ++c) buffer.push_back(con.pc.peek16(base + offset(con, r, c)));
}

void VIDREST(Console& con, int top, int left, int bottom, int right, const std::vector<uint16_t>& buffer) {
  uint32_t base = page_start(con, 0);
  size_t i = 0;
  // The index runs on across rows, so the rectangle must have the shape it was saved with. A
  // shorter buffer leaves the remaining cells as they are.
  for (int r = top & 0xFF; r <= (bottom & 0xFF); ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF) && i < buffer.size(); ++c) con.pc.poke16(base + offset(con, r, c), buffer[i++]);
}

void VIDREAD(Console& con, int row, int col, std::string& text) {
  uint32_t addr = page_start(con, 0) + offset(con, row, col);
  for (auto& ch : text) {
    ch = static_cast<char>(con.pc.peek(addr));
    addr += 2;
  }
}

void VIDSCRUP(Console& con, int top, int left, int bottom, int right, int lines, int page) {
  int n = lines & 0xFF;
  if (n == 0) return;
  uint32_t base = page_start(con, page_low(con, page));
  int t = top & 0xFF, b = bottom & 0xFF, h = b - t + 1;
  // Going from the top down reads each source row before it is overwritten. Scrolling rows 2 to 5
  // by one copies 3 to 2, 4 to 3 and 5 to 4.
  for (int r = t; r < t + h - n; ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF); ++c)
      con.pc.poke16(base + offset(con, r, c), con.pc.peek16(base + offset(con, r + n, c)));
  // When more lines are asked for than the rectangle has, the maximum keeps the blanking from
  // starting above its top.
  for (int r = std::max(t, t + h - n); r <= b; ++r)
    for (int c = left & 0xFF; c <= (right & 0xFF); ++c) con.pc.poke(base + offset(con, r, c), ' ');
}

}  // namespace devices
