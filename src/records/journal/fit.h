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

// What a journal of an older format leaves out and its update implies: each
// file's length after it, or for an add or change the most it can reach.
void complete_old(Journal& j);
// Whether the files fit j (and older, the journal of the segment before it).
Fit fits(pc::FileSystem& fs, const Journal& j, const Journal* older);
// What a journal that the books do not fit was of, and what the books show of it.
Refused of_other_files(pc::FileSystem& fs, const Journal& j, const char* name);

}  // namespace records::journal
