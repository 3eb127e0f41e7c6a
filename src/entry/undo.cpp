// Undo: U at the data entry prompt takes back the updates of this run, the
// newest first. Each step keeps one record (the one to put back) and what
// the books held right after the update; a step is taken back only while
// they still hold that, so a file put back by hand is never written over.
#include <algorithm>

#include "devices/devices.h"
#include "entry/form.h"
#include "pc/fnv1a.h"
#include "records/journal.h"

namespace entry {
namespace {

using records::RecordBytes;

constexpr const char* kNothingToUndo = "NOTHING TO UNDO. HIT ANY KEY...";
constexpr const char* kBooksChanged = "YOUR FILES HAVE CHANGED - NOT UNDONE. HIT ANY KEY...";
constexpr int kQuestionCol = 21;

const char* question_of(UndoStep::Kind kind) {
  switch (kind) {
    case UndoStep::kAdd: return "UNDO THE LAST ADD OF THIS UNIT? (Y/N)";
    case UndoStep::kChange: return "UNDO THE LAST CHANGE OF THIS UNIT? (Y/N)";
    case UndoStep::kDelete: return "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)";
  }
  return "";
}

// On row 23 over the prompt, with the warning sound, until a key. Keys
// typed before it are not taken for that key; one typed during the sound is.
void notice(Console& con, const std::string& text) {
  con.pc.flush_keys();
  con.locate(23, 20);
  std::string line = text;
  line.resize(std::string_view(kPrompt).size(), ' ');
  con.print(line);
  devices::SOUNDFX(con, devices::kWarningSound);
  while (con.inkey().empty()) {
  }
}

int16_t read_count(Console& con) {
  int16_t count = 0;
  records::READCOUNT(con, count);
  return count;
}

}  // namespace

RecordBytes record_bytes_at(Console& con, int n, bool* in_file) {
  RecordBytes bytes{};
  if (in_file) *in_file = false;
  // Only looked at: a RENT.XD that is not there is not made here.
  if (!con.exists(records::kRentFile)) return bytes;
  int file = con.open_records(records::kRentFile, records::kRecordLength);
  const uint8_t* at = con.record_at(file, n);
  std::copy_n(at, bytes.size(), bytes.begin());
  if (in_file) *in_file = con.file_size(file) >= static_cast<int64_t>(n) * records::kRecordLength;
  con.close(file);
  return bytes;
}

uint64_t record_sum(const RecordBytes& bytes) { return pc::fnv1a(bytes.data(), bytes.size()); }

UndoStep undo_of_add(Console& con, const records::RENTREC& rec) {
  UndoStep step;
  step.kind = UndoStep::kAdd;
  const int16_t count = read_count(con);
  if (count >= records::kMaxRecords) return step;  // the add writes nothing
  step.count = static_cast<int16_t>(count + 1);
  step.record = step.count;
  step.check = step.record;
  step.check_sum = record_sum(records::serialize(rec));
  step.old = record_bytes_at(con, step.record);
  step.rent_before = con.stat(records::kRentFile).size;
  return step;
}

UndoStep undo_of_change(Console& con, int n, const records::RENTREC& rec) {
  UndoStep step;
  step.kind = UndoStep::kChange;
  step.record = static_cast<int16_t>(n);
  step.count = read_count(con);
  step.check = step.record;
  step.check_sum = record_sum(records::serialize(rec));
  step.old = record_bytes_at(con, n);
  return step;
}

UndoStep undo_of_delete(Console& con, int n) {
  UndoStep step;
  step.kind = UndoStep::kDelete;
  step.record = static_cast<int16_t>(n);
  const int16_t count = read_count(con);
  step.count = static_cast<int16_t>(count - 1);
  // What will stand at the record's place, or at the end when it is the last.
  const int next = n < count ? n + 1 : n - 1;
  step.check = static_cast<int16_t>(std::min(n, count - 1));
  if (step.check > 0) step.check_sum = record_sum(record_bytes_at(con, next));
  step.old = record_bytes_at(con, n);
  return step;
}

void note_undo(DataEntry& de, const UndoStep& step) {
  std::vector<UndoStep>& log = de.st.undo;
  if (log.size() >= kUndoSteps) log.erase(log.begin());
  log.push_back(step);
  log.back().rent_length = de.con.stat(records::kRentFile).size;
}

bool undo_applies(Console& con, const UndoStep& step) {
  if (read_count(con) != step.count) return false;
  if (con.stat(records::kRentFile).size < step.rent_length) return false;
  if (step.check == 0) return true;
  bool in_file = false;
  const RecordBytes now = record_bytes_at(con, step.check, &in_file);
  return in_file && record_sum(now) == step.check_sum;
}

void apply_undo(Console& con, const UndoStep& step) {
  con.name_handler(console::Handler::kMissingDataFile);
  switch (step.kind) {
    case UndoStep::kAdd: {
      // The count as before; the bytes that lay at the record's place come
      // back with it and a RENT.XD that the add made longer is cut back to
      // its length, in one update.
      const std::string line = records::journal::count_line(step.count - 1);
      const int64_t at = int64_t{step.record - 1} * records::kRecordLength;
      const int64_t end = at + records::kRecordLength;
      const int64_t kept = std::clamp<int64_t>(step.rent_before - at, 0, records::kRecordLength);
      std::vector<records::journal::Piece> pieces;
      if (kept > 0)
        pieces.push_back({records::journal::kRentData, at,
                          std::string(step.old.begin(), step.old.begin() + kept)});
      pieces.push_back({records::journal::kCountData, 0, line});
      records::journal::update(con.pc.fs(), pieces, static_cast<int64_t>(line.size()),
                               step.rent_before < end ? step.rent_before : -1);
      break;
    }
    case UndoStep::kChange: records::WRITEREC(con, records::deserialize(step.old), step.record); break;
    case UndoStep::kDelete: records::INSREC(con, records::deserialize(step.old), step.record); break;
  }
  con.close_all();
}

void undo_last(DataEntry& de) {
  Console& con = de.con;
  std::vector<UndoStep>& log = de.st.undo;
  if (log.empty()) {
    notice(con, kNothingToUndo);
    return;
  }
  con.name_handler(console::Handler::kMissingDataFile);
  records::check_books_writable(con);
  const UndoStep step = log.back();
  if (!undo_applies(con, step)) {
    // The books are no longer the ones these steps were made on.
    log.clear();
    notice(con, kBooksChanged);
    return;
  }
  // The unit as it will be: an add shows the unit it removes.
  de.rec.current = records::deserialize(step.kind == UndoStep::kAdd ? record_bytes_at(con, step.record) : step.old);
  draw_screen(de);
  show_record_number(con, step.record);
  const bool yes = ask_yes_no(con, kQuestionCol, question_of(step.kind));
  show_record_number(con, 0);
  if (!yes) return;
  apply_undo(con, step);
  log.pop_back();
}

}  // namespace entry
