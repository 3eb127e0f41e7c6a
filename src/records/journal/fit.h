// The fit check: whether the files beside a journal could be a state of its
// update, asked by recovery before it touches a byte.
#pragma once

#include "records/journal/format.h"

namespace records::journal {

enum class Fit {
  kNo,        // not a state of the update: the journal is of other files
  kAsBefore,  // every byte as it was before the update began
  kYes,
};

// Whether bytes seen where a journal held old and new ones could be what a
// crash left: each byte the old one, the new one, or (past the old length,
// where a torn write left a hole) a zero.
bool mixes(const std::string& seen, const std::string& old, const std::string& fresh, size_t old_end);
// Whether a file of `length` (open as f) fits a whole-file region of it (the
// count file, RENT.XD of an erase) that was `before` long: as it was, its
// head maybe rewritten; or cut to the new bytes, or a mix of them and the
// old head. untouched stays true only for the file as it was.
bool whole_fits(File& f, int64_t length, const Region& r, int64_t before, bool& untouched);

// What a journal of an older format leaves out and its update implies: each
// file's length after it, or for an add or change the most it can reach.
void complete_old(Journal& j);
// Whether the files fit j (and older, the journal of the segment before it).
Fit fits(pc::FileSystem& fs, const Journal& j, const Journal* older);
// What a journal that the books do not fit was of, and what the books show of it.
Refused of_other_files(pc::FileSystem& fs, const Journal& j, const char* name);

}  // namespace records::journal
