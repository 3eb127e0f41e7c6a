// The emulated PC: memory (BIOS data area and video pages), the keyboard
// queue, the timer, the speaker, the printer port and the disk. It knows
// nothing of the program; the program's routines read and write it as they
// would a real PC. No globals: a test builds as many machines as it likes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/filesystem.h"
#include "pc/frontend.h"
#include "pc/keys.h"
#include "pc/printer.h"

namespace pc {

struct SpeakerEvent {
  int64_t time_ns;  // machine clock
  uint32_t tick;    // timer tick count at that moment
  int freq_hz;      // 0: the speaker went off
  bool operator==(const SpeakerEvent&) const = default;
};

class Machine {
 public:
  struct Options {
    bool mono = false;  // a monochrome adapter: CRTC byte 0xB4, video at B000
  };

  Machine(Clock& clock, FileSystem& fs, Printer& printer, Options options);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void set_front_end(FrontEnd* fe) { front_end_ = fe; }
  void set_sound(SoundSink* sink) { sound_ = sink; }

  // ---- Memory (linear addresses, 1 MiB) ----
  uint8_t peek(uint32_t addr);
  uint16_t peek16(uint32_t addr);
  void poke(uint32_t addr, uint8_t value);
  void poke16(uint32_t addr, uint16_t value);

  // ---- Video ----
  bool mono() const { return mem_[kBiosCrtcPort] == kCrtcMono; }
  uint32_t video_base() const { return mono() ? kMonoVideo : kColourVideo; }
  int columns() const { return mem_[kBiosColumns] | (mem_[kBiosColumns + 1] << 8); }
  int active_page() const { return mem_[kBiosActivePage]; }
  uint16_t page_size() const { return static_cast<uint16_t>(mem_[kBiosPageSize] | (mem_[kBiosPageSize + 1] << 8)); }
  // Start of a page: video segment + page × (page size ÷ 16) paragraphs.
  uint32_t page_base(int page) const { return video_base() + static_cast<uint32_t>(page) * (page_size() / 16u) * 16u; }
  // A cell of a page, rows and columns from 0: character in the low byte.
  uint16_t cell(int page, int row, int col) const;
  void set_cell(int page, int row, int col, uint16_t value);
  // The first rows × cols cells of a page, row after row, as cell() gives
  // them: what a front end shows, read in one go.
  void read_cells(int page, int rows, int cols, uint16_t* out) const;
  // The first cols cells of one row of a page.
  void read_row(int page, int row, uint16_t* out, int cols = kColumns) const;

  // Cursor of a page, rows and columns from 0.
  int cursor_row(int page) const { return mem_[kBiosCursorPos + 2 * page + 1]; }
  int cursor_col(int page) const { return mem_[kBiosCursorPos + 2 * page]; }
  void set_cursor(int page, int row, int col);
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool on) {
    cursor_visible_ = on;
    ++screen_writes_;
  }
  int cursor_start() const { return mem_[kBiosCursorType + 1]; }
  int cursor_end() const { return mem_[kBiosCursorType]; }
  void set_cursor_shape(int start, int end);
  // Grows with every write that can change what the screen shows (memory,
  // cells, the cursor): a front end that finds it as at its last frame
  // knows the frame would be the same without reading a cell.
  uint64_t screen_writes() const { return screen_writes_; }
  // The rows of the active page (bit r: row r, from 0) that writes may have
  // changed since the last call, which starts the count again. kEveryRow
  // after a write that may change any of them (the active page, the
  // adapter, the layout of its memory), and at the start.
  static constexpr uint32_t kEveryRow = ~uint32_t{0};
  uint32_t take_written_rows() {
    const uint32_t rows = written_rows_;
    written_rows_ = 0;
    return rows;
  }

  // ---- Keyboard ----
  // A key out of the queue, or none. Never waits for a key: when none is
  // waiting it lets the front end show the screen and answers none; only
  // when it found none already within the same tick does the front end also
  // sleep, until a key arrives or what the program read of the time since
  // its last look would change (the tick count: the next tick; the date and
  // time: the next second). A loop that read no time sleeps until a key.
  std::optional<PcKey> read_key();
  // True when a key is waiting (the front end is asked for new input first).
  bool key_waiting();
  // Takes the next key, waiting as long as it takes.
  PcKey wait_key();
  // Empties the queue.
  void flush_keys();
  void push_key(PcKey key) { keys_.push_back(key); }
  size_t queued_keys() const { return keys_.size(); }
  uint8_t keyboard_flags() const { return mem_[kBiosKeyboardFlags]; }
  void set_keyboard_flags(uint8_t flags) { mem_[kBiosKeyboardFlags] = flags; }

  // ---- Time ----
  // Each read of the time tells the next empty look how long it may sleep.
  int64_t now_ns() {
    watch(next_tick_start());
    return clock_.now_ns();
  }
  // The BIOS timer tick count: about 18.2 ticks a second since the machine started.
  uint32_t ticks();
  // Nanoseconds at which the tick after the current one begins.
  int64_t next_tick_ns();
  // Nanoseconds at which the given tick begins (tick 0 at 0).
  static int64_t tick_start_ns(int64_t tick);
  // Waits until the machine clock reaches t_ns; keys that arrive meanwhile are queued.
  void wait_until(int64_t t_ns);
  void sleep_ms(int64_t ms) { wait_until(now_ns() + ms * 1000000); }
  std::tm local_time() {
    watch(clock_.next_second_ns());
    return clock_.local_time();
  }

  // ---- Speaker ----
  void speaker_tone(int freq_hz);
  void speaker_off();
  bool speaker_on() const { return speaker_hz_ != 0; }
  int speaker_hz() const { return speaker_hz_; }
  const std::vector<SpeakerEvent>& speaker_log() const { return speaker_log_; }
  void clear_speaker_log() { speaker_log_.clear(); }

  // ---- Devices ----
  Printer& printer() { return printer_; }
  FileSystem& fs() { return fs_; }
  // The clock itself, for front ends: reading it sets no wake-up.
  Clock& clock() { return clock_; }

 private:
  static constexpr size_t kSpeakerLogLimit = 1 << 16;
  void log_speaker(int freq_hz);
  std::optional<PcKey> look_for_key(int64_t watched);
  uint32_t current_tick();      // the tick count, stored in memory; no wake-up set
  int64_t next_tick_start();    // the start of the next tick; no wake-up set
  void watch(int64_t until_ns) { watch_until_ns_ = std::min(watch_until_ns_, until_ns); }

  Clock& clock_;
  FileSystem& fs_;
  Printer& printer_;
  FrontEnd* front_end_ = nullptr;
  SoundSink* sound_ = nullptr;
  // 1 MiB, from calloc: the system hands out zero pages untouched, so only
  // the pages the program uses (BIOS data, video) take memory.
  struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeMemory> mem_;
  std::deque<PcKey> keys_;
  bool cursor_visible_ = true;
  uint64_t screen_writes_ = 0;
  uint32_t written_rows_ = kEveryRow;
  // Where the rows of the active page start, worked out at the first write
  // after one outside the pages; kNoRows when rows are not kColumns cells.
  static constexpr uint32_t kNotKnown = ~uint32_t{0}, kNoRows = kNotKnown - 1;
  uint32_t shown_base_ = kNotKnown;
  void mark_written(uint32_t addr);
  bool looked_empty_ = false;  // the last read_key found no key, in tick empty_tick_
  uint32_t empty_tick_ = 0;
  int64_t watch_until_ns_ = kNoDeadline;  // when what was read since the last look changes
  int speaker_hz_ = 0;
  std::vector<SpeakerEvent> speaker_log_;
};

}  // namespace pc
