// The move of a delete or an insert, in segments: what the fit check and
// recovery use of it to walk a move's segments and carry one on.
#pragma once
#include <cstdint>
#include <string>

#include "records/journal/format.h"
#include "records/journal/update.h"

namespace records::journal {

// One segment of a move: the destination records lo to hi. A delete's
// segment takes the records one place on, an insert's the records one place
// back; the last step of an insert puts its record in at its place.
struct Step {
  int lo = 0, hi = 0;
  bool put_record = false;
};

// The segment of j's move that starts at `first`; false when the move is done.
bool step_at(const Journal& j, int first, Step& s);
// Where the segment after s begins.
int next_first(const Journal& j, const Step& s);
// Where the first segment of j's move begins.
inline int first_of(const Journal& j) { return j.kind == kDelete ? j.deleted : j.count; }
// n bytes of f at `at`, zeros where they lie at or past `end`.
std::string read_before(File& f, int64_t at, size_t n, int64_t end);

// Two whole journals of one move, one segment apart: both segments may be
// unsynced, so both are restored and the move goes on from the older.
bool same_move(const Journal& older, const Journal& newer);
// Carries the move on from the segment of `from`, whose journal is on the
// disk and whose bytes are restored, to the end; a journal of an older
// format goes on under journals of this one. Returns the last sequence number.
uint64_t carry_on(pc::FileSystem& fs, DataFiles& files, Journal from);

}  // namespace records::journal
