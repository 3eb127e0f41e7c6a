// Settling at start, in one place: every kind of journal a crash or a
// failure may leave beside the books is asked in turn, a year's close cut
// short first (finished), then an update, an erase or a move of records
// (undone, or finished). Each kind knows only its own journal; this is what
// knows there are several.
#pragma once
#include <string>

#include "pc/filesystem.h"
#include "records/journal.h"

namespace records {

// Settles each kind in turn. Throws console::Failure when one cannot be
// settled (a file at its name that is not ours or is another user's, a
// journal of other books: then nothing of that kind is touched) or when the
// disk fails; what was finished before stays finished. year_closed, when
// given, is set to the year whose close was finished (0: none) before the
// next kind is asked.
journal::Recovery settle_books(pc::FileSystem& fs, int* year_closed = nullptr);

// Why the books must be left alone, asked of each kind in turn and changing
// nothing: the journal's refusal, else a close that cannot be finished (one
// line); both empty when neither. A disk that cannot be read is left to the
// first operation to report.
struct Standoff {
  journal::Refused journal;
  std::string close;
};
Standoff standoff(pc::FileSystem& fs);

}  // namespace records
