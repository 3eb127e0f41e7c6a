// The list of units that F2 opens while a unit name is typed for a search:
// a window over the form with every unit by name, moved with the arrows,
// PgUp, PgDn, Home, End and the first letters of a name.
#include <algorithm>
#include <vector>

#include "devices/devices.h"
#include "devices/video.h"
#include "entry/form.h"
#include "pc/keys.h"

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

struct Unit {
  std::string name;  // all 25 characters, as stored
  std::string tenant;
  int record;
};

std::vector<Unit> read_units(Console& con) {
  con.name_handler(console::Handler::kMissingDataFile);
  int16_t count = 0;
  records::READCOUNT(con, count);
  std::vector<Unit> units;
  int file = con.open_records(records::kRentFile, records::kRecordLength);
  records::RENTREC rec;
  for (int r = 1; r <= count; ++r) {
    records::read_record(con, file, r, rec);
    units.push_back({records::field_text(rec.UNITNAME), records::field_text(rec.TENANTNAME), r});
  }
  con.close(file);
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.name < b.name; });
  return units;
}

// One line of the window: name, tenant, record number right-aligned.
std::string line_of(const Unit& u) {
  std::string number = std::to_string(u.record);
  std::string line = " " + u.name + "  " + u.tenant.substr(0, kTenantCells);
  line.resize(static_cast<size_t>(kRight - kLeft - 1 - 1 - 6), ' ');
  line += std::string(6 - std::min<size_t>(6, number.size()), ' ') + number + " ";
  return line;
}

class UnitList {
 public:
  UnitList(Console& con, std::vector<Unit> units, int box)
      : con_(con), units_(std::move(units)), box_(box) {}

  // The index chosen with Enter, or -1 after Esc.
  int run() {
    frame();
    for (;;) {
      draw();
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
        if (!units_.empty()) return sel_;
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
    if (units_.empty()) put(kFirstRow, kLeft + 1, kEmpty, box_);
  }

  void draw() {
    if (units_.empty()) return;
    if (sel_ < top_) top_ = sel_;
    if (sel_ >= top_ + kShown) top_ = sel_ - kShown + 1;
    for (int i = 0; i < kShown; ++i) {
      const int u = top_ + i;
      std::string line = u < size() ? line_of(units_[static_cast<size_t>(u)])
                                    : std::string(static_cast<size_t>(kRight - kLeft - 1), ' ');
      put(kFirstRow + i, kLeft + 1, line, u == sel_ ? kBar : box_);
    }
  }

  int size() const { return static_cast<int>(units_.size()); }

  void move(unsigned char scan) {
    if (units_.empty()) return;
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
    if (c >= 'a' && c <= 'z') c &= 0x5F;  // names are kept in capitals
    for (const std::string& p : {prefix_ + static_cast<char>(c), std::string(1, static_cast<char>(c))}) {
      for (int i = 0; i < size(); ++i) {
        if (units_[static_cast<size_t>(i)].name.compare(0, p.size(), p) == 0) {
          prefix_ = p;
          sel_ = i;
          return;
        }
      }
    }
  }

  Console& con_;
  std::vector<Unit> units_;
  const int box_;
  int sel_ = 0;
  int top_ = 0;
  std::string prefix_;
};

}  // namespace

bool pick_unit(DataEntry& de, std::string& name) {
  Console& con = de.con;
  const int row = con.csrlin(), col = con.pos();
  std::vector<Unit> units = read_units(con);
  std::vector<uint16_t> under;
  devices::VIDSAVE(con, kTop, kLeft, kBottom, kRight, under);
  con.show_cursor(false);
  UnitList list(con, units, input_attr(con) == 0x07 ? kMonoBox : kColourBox);
  const int chosen = list.run();
  devices::VIDREST(con, kTop, kLeft, kBottom, kRight, under);
  con.locate(row, col);
  con.show_cursor(true);
  if (chosen < 0) return false;
  name = units[static_cast<size_t>(chosen)].name;
  return true;
}

}  // namespace entry
