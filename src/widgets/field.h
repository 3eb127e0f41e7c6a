// What the field editors share: the cursor moves along the field's row, the
// writes at the cursor, the adapter test and the keys as the console reads them.
#pragma once
#include <string>
#include <string_view>

#include "console/console.h"
#include "devices/devices.h"
#include "devices/video.h"
#include "pc/bios.h"
#include "pc/keys.h"

namespace widgets::field {

using console::Console;

// Moves the cursor by delta columns on its row.
inline void move(Console& con, int delta) {
  int col = con.pos() + delta;
  con.locate(con.csrlin(), col < 1 ? 1 : col);
}

// Writes at the cursor in the attribute's low byte; the cursor stays.
inline void put(Console& con, std::string_view text, int attr) { devices::VIDPRINT(con, text, attr & 0xFF, -1); }

inline bool mono(Console& con) { return devices::PEEKB(con, 0, static_cast<int>(pc::kBiosCrtcPort)) == pc::kCrtcMono; }

// A key as inkey reads it: an extended key is a NUL and its scan code.
inline bool extended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
inline unsigned char scan(const std::string& key) { return static_cast<unsigned char>(key[1]); }
inline unsigned char ch(const std::string& key) { return static_cast<unsigned char>(key[0]); }

}  // namespace widgets::field
