// The emulated PC: its memory, video pages, cursor, keyboard queue, tick
// count and speaker.
#include "pc/machine.h"

#include <bit>
#include <cstring>
#include <new>

namespace pc {

Machine::Machine(Clock& clock, FileSystem& fs, Printer& printer, Options options)
    : clock_(clock), fs_(fs), printer_(printer), mem_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))) {
  if (!mem_) throw std::bad_alloc();
  mem_[kBiosCrtcPort] = options.mono ? kCrtcMono : kCrtcColour;
  mem_[kBiosColumns] = kColumns;
  mem_[kBiosPageSize] = kPageSize80x25 & 0xFF;
  mem_[kBiosPageSize + 1] = kPageSize80x25 >> 8;
  mem_[kBiosActivePage] = 0;
  if (options.mono) set_cursor_shape(12, 13);
  else set_cursor_shape(6, 7);
  // Every page starts blank in the normal attribute, as after a mode set:
  // written straight into the pages (every row starts marked as written).
  for (int page = 0; page < kPages; ++page) {
    uint8_t* cells = mem_.get() + page_base(page);
    for (int i = 0; i < kRows * kColumns; ++i) {
      cells[2 * i] = static_cast<uint8_t>(kBlankCell & 0xFF);
      cells[2 * i + 1] = static_cast<uint8_t>(kBlankCell >> 8);
    }
  }
  screen_writes_ += static_cast<uint64_t>(kPages) * kRows * kColumns;
}

uint8_t Machine::peek(uint32_t addr) {
  addr &= 0xFFFFF;
  if (addr >= kBiosTickCount && addr < kBiosTickCount + 4) ticks();
  return mem_[addr];
}

uint16_t Machine::peek16(uint32_t addr) {
  return static_cast<uint16_t>(peek(addr) | (peek(addr + 1) << 8));
}

void Machine::poke(uint32_t addr, uint8_t value) {
  mem_[addr & 0xFFFFF] = value;
  mark_written(addr & 0xFFFFF);
  ++screen_writes_;
}

void Machine::mark_written(uint32_t addr) {
  constexpr uint32_t kRowBytes = kColumns * 2, kShown = kRows * kRowBytes;
  if (shown_base_ == kNotKnown) {
    // Rows as the front end reads them: only while a row is kColumns cells.
    const uint32_t base = page_base(active_page());
    shown_base_ = columns() == kColumns && base + kShown <= kMemorySize ? base : kNoRows;
  }
  if (shown_base_ != kNoRows) {
    if (addr - shown_base_ < kShown) {
      written_rows_ |= 1u << ((addr - shown_base_) / kRowBytes);
      return;
    }
    // Elsewhere in the adapter's pages: not on the screen.
    if (addr >= video_base() && addr < video_base() + kPages * uint32_t{kPageSize80x25}) return;
  }
  // Outside the pages (the page shown, the adapter, the row length live there).
  written_rows_ = kEveryRow;
  shown_base_ = kNotKnown;
}

void Machine::poke16(uint32_t addr, uint16_t value) {
  poke(addr, static_cast<uint8_t>(value & 0xFF));
  poke(addr + 1, static_cast<uint8_t>(value >> 8));
}

uint16_t Machine::cell(int page, int row, int col) const {
  uint32_t a = (page_base(page) + static_cast<uint32_t>((row * columns() + col) * 2)) & 0xFFFFF;
  return static_cast<uint16_t>(mem_[a] | (mem_[(a + 1) & 0xFFFFF] << 8));
}

void Machine::read_cells(int page, int rows, int cols, uint16_t* out) const {
  for (int r = 0; r < rows; ++r, out += cols) read_row(page, r, out, cols);
}

void Machine::read_row(int page, int row, uint16_t* out, int cols) const {
  const uint32_t a = page_base(page) + static_cast<uint32_t>(row * columns() * 2);
  if (a + static_cast<uint32_t>(cols) * 2 > kMemorySize) {
    for (int c = 0; c < cols; ++c) out[c] = cell(page, row, c);  // the row wraps at the top of memory
    return;
  }
  const uint8_t* m = mem_.get() + a;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, m, static_cast<size_t>(cols) * 2);  // a cell is stored as the host keeps a uint16_t
  } else {
    for (int c = 0; c < cols; ++c) out[c] = static_cast<uint16_t>(m[2 * c] | (m[2 * c + 1] << 8));
  }
}

void Machine::set_cell(int page, int row, int col, uint16_t value) {
  uint32_t a = (page_base(page) + static_cast<uint32_t>((row * columns() + col) * 2)) & 0xFFFFF;
  mem_[a] = static_cast<uint8_t>(value & 0xFF);
  mem_[(a + 1) & 0xFFFFF] = static_cast<uint8_t>(value >> 8);
  mark_written(a);  // a cell's two bytes lie in one row: cells start at even addresses
  ++screen_writes_;
}

void Machine::set_cursor(int page, int row, int col) {
  mem_[kBiosCursorPos + 2 * page] = static_cast<uint8_t>(col);
  mem_[kBiosCursorPos + 2 * page + 1] = static_cast<uint8_t>(row);
  ++screen_writes_;
}

void Machine::set_cursor_shape(int start, int end) {
  mem_[kBiosCursorType + 1] = static_cast<uint8_t>(start);
  mem_[kBiosCursorType] = static_cast<uint8_t>(end);
  ++screen_writes_;
}

std::optional<PcKey> Machine::read_key() {
  // What the program read since its last look; what the front end reads
  // meanwhile does not count.
  const int64_t watched = watch_until_ns_;
  std::optional<PcKey> key = look_for_key(watched);
  watch_until_ns_ = kNoDeadline;
  return key;
}

std::optional<PcKey> Machine::look_for_key(int64_t watched) {
  if (keys_.empty() && front_end_) front_end_->poll(*this);
  if (!keys_.empty()) {
    PcKey k = keys_.front();
    keys_.pop_front();
    looked_empty_ = false;
    return k;
  }
  if (front_end_) {
    // The first look that finds nothing in a tick only shows the screen, so
    // a loop that plays a sound between looks keeps the sound's own timing;
    // a second look within the same tick sleeps until something the loop
    // read changes: a loop that shows the time wakes each second, one that
    // reads no time only for a key.
    uint32_t tick = current_tick();
    bool again = looked_empty_ && empty_tick_ == tick;
    looked_empty_ = true;
    empty_tick_ = tick;
    front_end_->wait(*this, FrontEnd::Wait::kKey, again ? watched : clock_.now_ns());
  }
  return std::nullopt;
}

bool Machine::key_waiting() {
  if (keys_.empty() && front_end_) front_end_->poll(*this);
  return !keys_.empty();
}

PcKey Machine::wait_key() {
  for (;;) {
    if (auto k = read_key()) return *k;
  }
}

void Machine::flush_keys() {
  if (front_end_) front_end_->poll(*this);
  keys_.clear();
}

namespace {
// The timer runs at 1,193,180 Hz and ticks every 65,536 counts, so a tick is
// 3,276,800,000,000 / 59,659 ns. Integer arithmetic keeps "the tick at t" and
// "the time a tick starts" exact inverses, so a wait for the next tick always ends.
constexpr int64_t kTickNum = 59659;
constexpr int64_t kTickDen = 3276800000000;

int64_t tick_at(int64_t t_ns) {
  if (t_ns < 0) return 0;
  return t_ns / kTickDen * kTickNum + t_ns % kTickDen * kTickNum / kTickDen;
}

int64_t tick_start(int64_t tick) {
  return tick / kTickNum * kTickDen + (tick % kTickNum * kTickDen + kTickNum - 1) / kTickNum;
}
}  // namespace

uint32_t Machine::ticks() {
  watch(next_tick_start());
  return current_tick();
}

uint32_t Machine::current_tick() {
  auto t = static_cast<uint32_t>(tick_at(clock_.now_ns()));
  mem_[kBiosTickCount] = static_cast<uint8_t>(t);
  mem_[kBiosTickCount + 1] = static_cast<uint8_t>(t >> 8);
  mem_[kBiosTickCount + 2] = static_cast<uint8_t>(t >> 16);
  mem_[kBiosTickCount + 3] = static_cast<uint8_t>(t >> 24);
  return t;
}

int64_t Machine::next_tick_ns() {
  int64_t t = next_tick_start();
  watch(t);
  return t;
}

int64_t Machine::next_tick_start() { return tick_start(tick_at(clock_.now_ns()) + 1); }

int64_t Machine::tick_start_ns(int64_t tick) { return tick_start(tick); }

void Machine::wait_until(int64_t t_ns) {
  while (clock_.now_ns() < t_ns) {
    if (front_end_) {
      front_end_->wait(*this, FrontEnd::Wait::kTime, t_ns);
    } else {
      clock_.sleep_until(t_ns);
    }
  }
}

void Machine::log_speaker(int freq_hz) {
  // A sound that repeats until a key is pressed must not grow the log without bound.
  if (speaker_log_.size() >= kSpeakerLogLimit) speaker_log_.erase(speaker_log_.begin(), speaker_log_.begin() + kSpeakerLogLimit / 2);
  speaker_log_.push_back({clock_.now_ns(), current_tick(), freq_hz});
}

void Machine::speaker_tone(int freq_hz) {
  if (freq_hz <= 0) {
    speaker_off();
    return;
  }
  speaker_hz_ = freq_hz;
  log_speaker(freq_hz);
  if (sound_) sound_->tone(freq_hz);
}

void Machine::speaker_off() {
  if (speaker_hz_ == 0) return;
  speaker_hz_ = 0;
  log_speaker(0);
  if (sound_) sound_->silence();
}

}  // namespace pc
