// The list of units that F2 opens while a unit name is typed for a search:
// a window over the form with every unit by name, moved with the arrows,
// PgUp, PgDn, Home, End and the first letters of a name.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "devices/devices.h"
#include "devices/video.h"
#include "entry/form.h"
#include "pc/keys.h"
#include "widgets/widgets.h"

namespace entry {
namespace {

constexpr int kTop = 4, kLeft = 6, kBottom = 21, kRight = 75;
constexpr int kHeaderRow = kTop + 1;
constexpr int kFirstRow = kTop + 2;
constexpr int kShown = kBottom - kFirstRow;  // rows of units
constexpr int kTenantCells = 31;

constexpr const char* kTitle = " UNITS ";
constexpr const char* kHeader = " UNIT NAME                  TENENTS NAME                     RECORD ";
constexpr const char* kKeys = " ENTER TAKES THE NAME   ESC CLOSES THE LIST ";
constexpr const char* kEmpty = " NO UNITS IN THE DATABASE";

constexpr int kColourBox = 0x1F;  // bright white on blue
constexpr int kMonoBox = 0x07;
constexpr int kBar = 0x70;        // black on light grey

// Every unit of the database in name order, kept small: the first
// kPrefix characters of each name side by side, and the record numbers
// sorted by name (records of one name by number). Names alike in those
// characters keep the rest of theirs too; every other name, and every
// tenant, is read from the file when it is needed.
class Units {
 public:
  static constexpr size_t kName = records::kUnitNameWidth;
  static constexpr size_t kPrefix = 12;

  void read(Console& con) {
    con.name_handler(console::Handler::kMissingDataFile);
    int16_t count = 0;
    records::READCOUNT(con, count);
    prefixes_.assign(static_cast<size_t>(count) * kPrefix, ' ');
    order_.resize(static_cast<size_t>(count));
    int file = con.open_records(records::kRentFile, records::kRecordLength);
    for (int r = 1; r <= count; ++r) {
      const uint8_t* rec = con.record_at(file, r);
      std::copy_n(rec + records::kUnitNameOffset, kPrefix, prefixes_.begin() + static_cast<long>(r - 1) * kPrefix);
      order_[static_cast<size_t>(r - 1)] = static_cast<int16_t>(r);
    }
    con.close(file);
    std::sort(order_.begin(), order_.end(), [this](int16_t a, int16_t b) {
      int c = std::memcmp(prefix_of(a), prefix_of(b), kPrefix);
      return c < 0 || (c == 0 && a < b);
    });
    order_alike(con);
  }

  int size() const { return static_cast<int>(order_.size()); }
  int record(int i) const { return order_[static_cast<size_t>(i)]; }

  // The whole name of unit i; file is RENT.XD, open.
  std::string name(Console& con, int file, int i) const { return name_of(con, file, record(i)); }

  // The first unit whose name begins with p, or -1.
  int first_with(Console& con, std::string_view p) const {
    int file = -1;
    auto name = [&](int16_t r) -> std::string {
      if (p.size() <= kPrefix) return std::string(prefix_of(r), kPrefix);
      if (file < 0) file = con.open_records(records::kRentFile, records::kRecordLength);
      return name_of(con, file, r);
    };
    auto at = std::lower_bound(order_.begin(), order_.end(), p,
                               [&](int16_t r, std::string_view key) { return name(r).compare(0, key.size(), key) < 0; });
    const bool found = at != order_.end() && name(*at).compare(0, p.size(), p) == 0;
    if (file >= 0) con.close(file);
    return found ? static_cast<int>(at - order_.begin()) : -1;
  }

 private:
  struct Rest {
    int16_t record;
    std::array<char, kName - kPrefix> chars;
  };

  const char* prefix_of(int record) const { return prefixes_.data() + static_cast<size_t>(record - 1) * kPrefix; }

  const Rest* rest_of(int record) const {
    auto at = std::lower_bound(rests_.begin(), rests_.end(), record,
                               [](const Rest& x, int r) { return x.record < r; });
    return at != rests_.end() && at->record == record ? &*at : nullptr;
  }

  std::string name_of(Console& con, int file, int record) const {
    std::string out(prefix_of(record), kPrefix);
    if (const Rest* rest = rest_of(record)) {
      out.append(rest->chars.data(), rest->chars.size());
    } else {
      const char* rec = reinterpret_cast<const char*>(con.record_at(file, record));
      out.append(rec + records::kUnitNameOffset + kPrefix, kName - kPrefix);
    }
    return out;
  }

  // Each run of names alike in their first kPrefix characters: the rest of
  // those names read in one more pass, and the run put in order by them.
  void order_alike(Console& con) {
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) in order_
    std::vector<int16_t> alike;
    for (size_t i = 0; i < order_.size();) {
      size_t j = i + 1;
      while (j < order_.size() && std::memcmp(prefix_of(order_[i]), prefix_of(order_[j]), kPrefix) == 0) ++j;
      if (j - i > 1) {
        runs.push_back({i, j});
        alike.insert(alike.end(), order_.begin() + static_cast<long>(i), order_.begin() + static_cast<long>(j));
      }
      i = j;
    }
    if (runs.empty()) return;
    std::sort(alike.begin(), alike.end());
    rests_.resize(alike.size());
    int file = con.open_records(records::kRentFile, records::kRecordLength);
    for (size_t k = 0; k < alike.size(); ++k) {
      const uint8_t* rec = con.record_at(file, alike[k]);
      rests_[k].record = alike[k];
      std::copy_n(rec + records::kUnitNameOffset + kPrefix, kName - kPrefix, rests_[k].chars.begin());
    }
    con.close(file);
    for (auto [begin, end] : runs) {
      std::sort(order_.begin() + static_cast<long>(begin), order_.begin() + static_cast<long>(end),
                [this](int16_t a, int16_t b) {
                  int c = std::memcmp(rest_of(a)->chars.data(), rest_of(b)->chars.data(), kName - kPrefix);
                  return c < 0 || (c == 0 && a < b);
                });
    }
  }

  std::vector<char> prefixes_;
  std::vector<int16_t> order_;
  std::vector<Rest> rests_;  // by record number
};

// One line of the window: name, tenant, record number right-aligned.
std::string line_of(std::string_view name, std::string_view tenant, int record) {
  std::string number = std::to_string(record);
  std::string line = " " + std::string(name) + "  " + std::string(tenant.substr(0, kTenantCells));
  line.resize(static_cast<size_t>(kRight - kLeft - 1 - 1 - 6), ' ');
  line += std::string(6 - std::min<size_t>(6, number.size()), ' ') + number + " ";
  return line;
}

class UnitList {
 public:
  UnitList(Console& con, const Units& units, int box) : con_(con), units_(units), box_(box) {}

  // The index chosen with Enter, or -1 after Esc.
  int run() {
    frame();
    for (;;) {
      if (sel_ != drawn_sel_) draw();
      std::string k = con_.inkey();
      if (k.empty()) continue;
      if (k.size() == 2 && k[0] == '\0') {
        prefix_.clear();
        move(static_cast<unsigned char>(k[1]));
        continue;
      }
      unsigned char c = static_cast<unsigned char>(k[0]);
      if (c == pc::kEsc) return -1;
      if (c == pc::kEnter) {
        if (size() > 0) return sel_;
        continue;
      }
      if (c == pc::kBackspace) {
        if (!prefix_.empty()) prefix_.pop_back();
        continue;
      }
      if (c >= 0x20) find(c);
    }
  }

 private:
  void put(int row, int col, std::string_view text, int attr) {
    con_.locate(row, col);
    devices::VIDPRINT(con_, text, attr, -1);
  }

  void frame() {
    devices::VIDFILL(con_, kTop, kLeft, kBottom, kRight, box_, -1);
    devices::VIDBOX(con_, kTop, kLeft, kBottom, kRight, 2, box_, -1);
    const int width = kRight - kLeft + 1;
    put(kTop, kLeft + (width - static_cast<int>(std::string_view(kTitle).size())) / 2, kTitle, box_);
    put(kBottom, kLeft + (width - static_cast<int>(std::string_view(kKeys).size())) / 2, kKeys, box_);
    put(kHeaderRow, kLeft + 1, kHeader, box_);
    if (size() == 0) put(kFirstRow, kLeft + 1, kEmpty, box_);
  }

  // The rows of units around the bar; their tenants are read from the file.
  void draw() {
    drawn_sel_ = sel_;
    if (size() == 0) return;
    if (sel_ < top_) top_ = sel_;
    if (sel_ >= top_ + kShown) top_ = sel_ - kShown + 1;
    int file = con_.open_records(records::kRentFile, records::kRecordLength);
    for (int i = 0; i < kShown; ++i) {
      const int u = top_ + i;
      std::string line(static_cast<size_t>(kRight - kLeft - 1), ' ');
      if (u < size()) {
        const int r = units_.record(u);
        const char* rec = reinterpret_cast<const char*>(con_.record_at(file, r));
        line = line_of({rec + records::kUnitNameOffset, records::kUnitNameWidth},
                       {rec + records::kTenantNameOffset, records::kTenantNameWidth}, r);
      }
      put(kFirstRow + i, kLeft + 1, line, u == sel_ ? kBar : box_);
    }
    con_.close(file);
  }

  int size() const { return units_.size(); }

  void move(unsigned char scan) {
    if (size() == 0) return;
    switch (scan) {
      case pc::kScanUp: sel_ = std::max(0, sel_ - 1); break;
      case pc::kScanDown: sel_ = std::min(size() - 1, sel_ + 1); break;
      case pc::kScanPgUp: sel_ = std::max(0, sel_ - kShown); break;
      case pc::kScanPgDn: sel_ = std::min(size() - 1, sel_ + kShown); break;
      case pc::kScanHome: sel_ = 0; break;
      case pc::kScanEnd: sel_ = size() - 1; break;
      default: break;
    }
  }

  // The first unit whose name begins with what was typed; a letter that
  // begins no such name starts the search afresh with itself.
  void find(unsigned char c) {
    c = widgets::capital(c);  // names are kept in capitals
    for (const std::string& p : {prefix_ + static_cast<char>(c), std::string(1, static_cast<char>(c))}) {
      if (int i = units_.first_with(con_, p); i >= 0) {
        prefix_ = p;
        sel_ = i;
        return;
      }
    }
  }

  Console& con_;
  const Units& units_;
  const int box_;
  int sel_ = 0;
  int drawn_sel_ = -1;  // the bar as the rows were last drawn
  int top_ = 0;
  std::string prefix_;
};

}  // namespace

bool pick_unit(DataEntry& de, std::string& name, int& record) {
  Console& con = de.con;
  const int row = con.csrlin(), col = con.pos();
  Units units;
  units.read(con);
  std::vector<uint16_t> under;
  devices::VIDSAVE(con, kTop, kLeft, kBottom, kRight, under);
  con.show_cursor(false);
  UnitList list(con, units, input_attr(con) == 0x07 ? kMonoBox : kColourBox);
  const int chosen = list.run();
  devices::VIDREST(con, kTop, kLeft, kBottom, kRight, under);
  con.locate(row, col);
  con.show_cursor(true);
  if (chosen < 0) return false;
  int file = con.open_records(records::kRentFile, records::kRecordLength);
  name = units.name(con, file, chosen);
  con.close(file);
  record = units.record(chosen);
  return true;
}

}  // namespace entry
