// Settling at start: the year's close, then the journal of the data files.
#include "records/settle.h"

#include "console/failure.h"
#include "records/close_year.h"

namespace records {

journal::Recovery settle_books(pc::FileSystem& fs, int* year_closed) {
  if (year_closed) *year_closed = 0;
  // A year's close cut short is finished first, as it always was.
  const int year = close_year::recover(fs);
  if (year_closed) *year_closed = year;
  return journal::recover(fs);
}

Standoff standoff(pc::FileSystem& fs) {
  Standoff s;
  try {
    s.journal = journal::refusal(fs);
  } catch (const console::Failure&) {
    // A disk that cannot be read is the first operation's to report.
  }
  if (s.journal.why == journal::Refusal::kNone) s.close = close_year::unfinished(fs);
  return s;
}

}  // namespace records
