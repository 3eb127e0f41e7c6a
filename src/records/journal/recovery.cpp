// Recovery: what is at the journal's names judged, and a journal that fits
// its files settled by the kind of update it was of.
//
// Recovery takes the whole journal with the highest sequence number, and the
// other one too when it is whole and the segment just before, and first asks
// whether the files could be a state of that update (the fit check). A
// journal that does not fit is never applied nor removed: every operation
// refuses until the user has chosen the books. One that fits is settled by
// its kind: an undo's original bytes and lengths put back; an erase
// finished; a move's segments restored and the move carried on to the end;
// an import's staged records copied in. A staged file that no journal
// names is what a crash left before its journal: it goes.
// A journal that finds every byte as it was before its erase or move began
// is dropped instead.
//
// A journal is whole when its magic, version, length and checksum (over all
// of it, seeded with its own nonce, so stale bytes cannot pass) agree. A
// torn one of ours was never synced whole, so its update never touched the
// data: it is removed. Anything else at a journal's name (an empty file
// included) is someone else's and left alone, and so is a file there owned
// by neither the user nor the owner of RENT.XD, whatever it holds. Recovery
// may be cut short and run again: it only rewrites what the journal says and
// removes it last.
#include "records/journal/recovery.h"

#include <cerrno>

#include "console/failure.h"
#include "records/journal/fit.h"
#include "records/journal/format.h"
#include "records/journal/import.h"
#include "records/journal/move.h"
#include "records/journal/update.h"

namespace records::journal {
namespace {

// What recovery finds at the journals' names.
struct Findings {
  Journal found[2];
  Found state[2] = {Found::kNone, Found::kNone};
  int best = -1;      // the journal to settle, or -1
  bool pair = false;  // the other is the segment before it, to settle too
  Fit fit = Fit::kYes;
  Refused refused;    // why the books are to be left alone, if they are
  bool scratch_left[2] = {false, false};  // what a crash left of ours at a scratch name
  int other() const { return best < 0 ? -1 : 1 - best; }
};

Refused refused_at(Refusal why, const char* name, uint32_t owner) {
  Refused r;
  r.why = why;
  r.name = name;
  r.owner = owner;
  return r;
}

Refusal why_not(Found state) {
  return state == Found::kOthers ? Refusal::kAnotherUsers
         : state == Found::kLater ? Refusal::kLaterFormat
                                  : Refusal::kForeign;
}

// Reads the journals and the scratch names and judges them, changing
// nothing: a disk that cannot be read throws.
Findings look(pc::FileSystem& fs) {
  Findings f;
  const durable::Owners owners(fs);
  uint32_t owner = 0;
  for (int i = 0; i < 2; ++i) {
    f.state[i] = read_journal(fs, kJournalNames[i], owners, f.found[i], owner);
    if (f.state[i] != Found::kNone && f.state[i] != Found::kWhole && f.state[i] != Found::kTorn) {
      f.refused = refused_at(why_not(f.state[i]), kJournalNames[i], owner);
      return f;
    }
    if (f.state[i] == Found::kWhole && f.found[i].version < kVersion) complete_old(f.found[i]);
  }
  // Someone else's file at a scratch name would stop an update half-way.
  for (int i = 0; i < 2; ++i)
    switch (durable::leftover_at(fs, kScratchNames[i], kMagic, owners, owner)) {
      case durable::Leftover::kForeign: f.refused = refused_at(Refusal::kForeign, kScratchNames[i], owner); return f;
      case durable::Leftover::kOthers: f.refused = refused_at(Refusal::kAnotherUsers, kScratchNames[i], owner); return f;
      case durable::Leftover::kOurs: f.scratch_left[i] = true; break;
      case durable::Leftover::kNone: break;
    }
  for (int i = 0; i < 2; ++i)
    if (f.state[i] == Found::kWhole && (f.best < 0 || f.found[i].sequence > f.found[f.best].sequence)) f.best = i;
  if (f.best < 0) return f;
  const int other = f.other();
  f.pair = f.state[other] == Found::kWhole && same_move(f.found[other], f.found[f.best]);
  f.fit = fits(fs, f.found[f.best], f.pair ? &f.found[other] : nullptr);
  if (f.fit == Fit::kNo) f.refused = of_other_files(fs, f.found[f.best], kJournalNames[f.best]);
  return f;
}

// The same; throws, changing nothing, when the books are to be left alone:
// EEXIST for a file that is not ours, kJournalOfAnotherUser for another
// user's, kJournalOfOtherFiles for a journal of other files.
Findings judged(pc::FileSystem& fs) {
  Findings f = look(fs);
  switch (f.refused.why) {
    case Refusal::kNone: return f;
    case Refusal::kAnotherUsers: fail(kJournalOfAnotherUser, f.refused.name);
    case Refusal::kOtherFiles: fail(kJournalOfOtherFiles, f.refused.name);
    case Refusal::kForeign:
    case Refusal::kLaterFormat: break;
  }
  fail(EEXIST, f.refused.name);
}

// Removes a torn journal, the journal of a segment already done, what a
// crash left at a scratch name, and a staged file of an import that no
// journal names; true when it removed any.
bool clear_leftovers(pc::FileSystem& fs, const Findings& f) {
  bool removed = false;
  for (int i = 0; i < 2; ++i)
    if (i != f.best && !(f.pair && i == f.other()) && f.state[i] != Found::kNone) {
      durable::remove_file(fs, kJournalNames[i]);
      removed = true;
    }
  for (int i = 0; i < 2; ++i)
    if (f.scratch_left[i]) {
      durable::remove_file(fs, kScratchNames[i]);
      removed = true;
    }
  if (f.best < 0 || f.found[f.best].kind != kImport) removed = clear_staged(fs) || removed;
  return removed;
}

Settled finished(uint32_t kind, bool dropped) {
  switch (kind) {
    case kErase: return dropped ? Settled::kEraseDropped : Settled::kErased;
    case kDelete: return dropped ? Settled::kDeleteDropped : Settled::kDeleted;
    case kInsert: return dropped ? Settled::kInsertDropped : Settled::kInserted;
    case kImport: return dropped ? Settled::kImportDropped : Settled::kImported;
    default: return Settled::kUndone;
  }
}

}  // namespace

Recovery settle(pc::FileSystem& fs) {
  const Findings f = judged(fs);
  const bool removed = clear_leftovers(fs, f);
  if (f.best < 0) {
    if (removed) durable::sync_folder(fs);
    return {};
  }
  const Journal& j = f.found[f.best];
  const bool dropped = f.fit == Fit::kAsBefore && j.kind != kUndo;
  const Recovery out{finished(j.kind, dropped), j.copy};
  if (j.kind == kImport) {
    settle_import(fs, j, dropped);
    return out;
  }
  if (dropped) {
    // Nothing of it reached the files: they stay as they were.
    commit(fs, j.sequence);
    return out;
  }
  uint64_t last = j.sequence;
  {
    DataFiles files(fs, j.kind != kUndo || j.length[kRentData] != kUntouched,
                    j.kind != kUndo || j.length[kCountData] != kUntouched);
    if (j.kind == kErase) {
      erase_data(files);
    } else {
      // An undo puts its bytes back; a move restores its segments, then goes on.
      if (f.pair) restore(files, f.found[f.other()]);
      restore(files, j);
      if (is_move(j.kind)) last = carry_on(fs, files, f.pair ? f.found[f.other()] : j);
    }
    files.close();
  }
  commit(fs, last);
  return out;
}

Recovery settle_quietly(pc::FileSystem& fs) {
  try {
    return settle(fs);
  } catch (const console::Failure&) {
    return {};
  }
}

Recovery recover(pc::FileSystem& fs) { return settle(fs); }

Refused refusal(pc::FileSystem& fs) { return look(fs).refused; }

}  // namespace records::journal
