// The fit check: a journal applied only to the books it was written for,
// another user's file never used, what the screen says of a journal left
// alone, and the older formats' journals beside their own books and others.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/disk/posix_fs.h"
#include "support/records_rig.h"
#include "support/temp_folder.h"

namespace records {
namespace {

using namespace records::testing;
using testing_support::TempFolder;

enum Outcome { kApplied, kRefused, kKept };

// The books once the start has settled, as `want` says: `after` once the
// journal is applied, `found` but for the journal once it is dropped, or
// `found` as it was, every operation refused.
void expect_settled(pc::MemoryFileSystem& fs, Outcome want, const Files& after, const Files& found) {
  switch (want) {
    case kApplied:
      EXPECT_EQ(files_of(fs), after) << describe(files_of(fs));
      break;
    case kKept: {
      Files kept = found;
      for (const char* j : journal::kJournalNames) kept.erase(j);
      EXPECT_EQ(files_of(fs), kept) << describe(files_of(fs));
      break;
    }
    case kRefused:
      EXPECT_EQ(files_of(fs), found) << describe(files_of(fs));
      EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kOtherFiles);
      for (const auto& op : kOperations) {
        SCOPED_TRACE(op.name);
        Rig r(fs);
        EXPECT_TRUE(failed_run(op, r)) << "the operation went ahead";
        EXPECT_EQ(files_of(fs), found);
      }
      break;
  }
}

// A journal left beside the books it was written for, and beside others: it
// is applied only to its own, in the files it was written for or copied
// whole into new ones (cp -a, tar, rsync: the same bytes, other inodes);
// other books, in other files or copied into these, are left byte for byte
// with the journal, and every operation refuses. The erase's copy put back
// (with cp or mv) is the books as they were before the erase: that journal
// is dropped and the copy kept, and an add's undo leaves it as it is.
TEST(Journal, AJournalIsAppliedOnlyToTheBooksItWasWrittenFor) {
  struct Left {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> make;  // on the ten units
    Files after;                                      // the books once it is applied
  };
  pc::MemoryFileSystem ten;
  books(ten, 10);
  const Files before = books_of(ten);
  auto has_journal = [](const pc::MemoryFileSystem& fs) { return journal_left(fs); };
  const Left lefts[] = {
      {"an add's journal",
       [&](pc::MemoryFileSystem& fs) { kill_when(fs, kOperations[0].run, has_journal); },
       before},
      {"a delete's journal in mid-move",
       [&](pc::MemoryFileSystem& fs) {
         // Three segments of two records moved: the journals are those of the second and third.
         kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
                   [](const pc::MemoryFileSystem& d) {
                     return journal_left(d) && d.contents(kRentFile).substr(0, 6 * kRecordLength) == rent_of({2, 3, 4, 5, 6, 7});
                   });
       },
       {{kCountFile, " 9 \r\n"}, {kRentFile, rent_of({2, 3, 4, 5, 6, 7, 8, 9, 10, 0})}}},
      {"an erase's journal in mid-erase",
       [&](pc::MemoryFileSystem& fs) {
         kill_when(fs, kOperations[4].run, [](const pc::MemoryFileSystem& d) {
           return journal_left(d) && d.contents(kCountFile) == " 0 \r\n" && !d.contents(kRentFile).empty();
         });
       },
       {{kCountFile, " 0 \r\n"}, {kRentFile, ""}}},
  };
  struct Books {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> put;
    Outcome add, del, erase;
  };
  auto other_files = [](int n, int from) {
    return [n, from](pc::MemoryFileSystem& fs) {
      fs.remove(kRentFile);
      fs.remove(kCountFile);
      books(fs, n, from);
    };
  };
  const Books bookses[] = {
      {"the books it was written for", [](pc::MemoryFileSystem&) {}, kApplied, kApplied, kApplied},
      {"the folder copied whole, into new files", copy_whole, kApplied, kApplied, kApplied},
      {"other books, fewer units", other_files(5, 11), kRefused, kRefused, kRefused},
      {"other books, as many units", other_files(10, 11), kRefused, kRefused, kRefused},
      {"other books, more units", other_files(30, 3), kRefused, kRefused, kRefused},
      {"a larger backup copied over the books", [](pc::MemoryFileSystem& fs) { books(fs, 20, 1); }, kRefused,
       kRefused, kRefused},
      {"a backup of as many units copied over the books", [](pc::MemoryFileSystem& fs) { books(fs, 10, 2); },
       kRefused, kRefused, kRefused},
      // The books as they were, which an add's undo writes nothing over, and an erase had not touched.
      {"the erase's copy copied back", [](pc::MemoryFileSystem& fs) { books(fs, 10); }, kKept, kRefused, kKept},
      {"the erase's copy moved back", other_files(10, 1), kKept, kRefused, kKept},
  };
  for (const Left& l : lefts) {
    for (const Books& b : bookses) {
      SCOPED_TRACE(std::string(l.label) + " beside " + b.label);
      pc::MemoryFileSystem fs;
      books(fs, 10);
      l.make(fs);
      ASSERT_TRUE(journal_left(fs));
      b.put(fs);
      const Files found = files_of(fs);
      const Outcome want = &l == &lefts[0] ? b.add : &l == &lefts[1] ? b.del : b.erase;
      Rig rig(fs);
      recover_data_files(rig.con);
      expect_settled(fs, want, l.after, found);
    }
  }
}

// Every operation fails saying that the file at name is mallory's, and
// leaves the books as they were found.
void expect_refused_for_mallory(pc::MemoryFileSystem& fs, const std::string& name, const Files& found) {
  const std::string what = name + " IS ANOTHER USER'S: MALLORY";
  const std::string then = "ONLY THEY MAY SETTLE IT. NOTHING WAS CHANGED";
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Rig r(fs);
    try {
      op.run(r);
      ADD_FAILURE() << "the operation went ahead";
    } catch (const Failure& f) {
      if (f.err == journal::kJournalOfAnotherUser) {
        EXPECT_EQ(f.detail, name);
        const Trouble t = trouble_of(r.con, f);
        EXPECT_EQ(t.what, what);
        EXPECT_EQ(t.then, then);
      } else {
        // The erase tells its failure itself, with the handler's lines.
        EXPECT_EQ(r.chars(15, 35, static_cast<int>(what.size())), what);
        EXPECT_EQ(r.chars(16, 35, static_cast<int>(then.size())), then);
      }
    }
    // The erase's copy aside, which it keeps before it meets the file.
    EXPECT_EQ(books_of(fs), found) << describe(books_of(fs));
  }
}

// A file at a journal's or scratch name owned by neither the user nor the
// owner of RENT.XD is never applied nor removed, whatever it holds and
// whether or not it may be read: the start is refused, every operation
// fails saying whose it is, and the books stay byte for byte. A journal of
// the user's own, or of the owner of RENT.XD when another user keeps the
// books, is settled.
TEST(Journal, AnotherUsersFileAtAJournalsNameIsNeverUsed) {
  constexpr uint32_t kBooksOwner = pc::MemoryFileSystem::kUser, kKeeper = 2000, kStranger = 3000;
  struct Case {
    const char* label;
    const char* name;  // what is put there, owned by `owner`
    std::function<void(pc::MemoryFileSystem&)> leave;
    uint32_t owner, user;
    bool settled;
  };
  auto add_cut_short = [](pc::MemoryFileSystem& fs) { cut_short(fs, kOperations[0].run); };
  auto put = [](const char* name, std::string bytes) {
    return [name, bytes](pc::MemoryFileSystem& fs) { fs.put(name, bytes); };
  };
  const Case cases[] = {
      {"the user's own journal", kJournal1, add_cut_short, kBooksOwner, kBooksOwner, true},
      {"the journal of the owner of RENT.XD, another user keeping the books", kJournal1, add_cut_short, kBooksOwner,
       kKeeper, true},
      {"the journal of the user keeping the books", kJournal1, add_cut_short, kKeeper, kKeeper, true},
      {"a stranger's journal", kJournal1, add_cut_short, kStranger, kBooksOwner, false},
      {"a stranger's journal, another user keeping the books", kJournal1, add_cut_short, kStranger, kKeeper, false},
      {"a stranger's journal that may not be read",
       kJournal1,
       [&](pc::MemoryFileSystem& fs) {
         add_cut_short(fs);
         fs.set_unreadable(kJournal1, true);
       },
       kStranger, kBooksOwner, false},
      {"a stranger's notes at the second name", kJournal2, put(kJournal2, "my notes\n"), kStranger, kBooksOwner, false},
      {"a stranger's start of a journal at a scratch name", journal::kScratchNames[0],
       put(journal::kScratchNames[0], "PROPLEXJ"), kStranger, kBooksOwner, false},
      {"a stranger's empty file at the other scratch name", journal::kScratchNames[1],
       put(journal::kScratchNames[1], ""), kStranger, kBooksOwner, false},
  };
  pc::MemoryFileSystem clean;
  fixture(clean);
  const Files before = files_of(clean);  // the add's journal, settled, leaves them so
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto disk = copy_of(clean);
    pc::MemoryFileSystem& fs = *disk;
    c.leave(fs);
    fs.set_owner(c.name, c.owner);
    fs.set_user(c.user);
    fs.set_user_name(kStranger, "mallory");
    const Files found = files_of(fs);
    const journal::Refused refused = journal::refusal(fs);
    Rig rig(fs);
    recover_data_files(rig.con);
    if (c.settled) {
      EXPECT_EQ(refused.why, journal::Refusal::kNone);
      EXPECT_EQ(files_of(fs), before) << describe(files_of(fs));
      continue;
    }
    EXPECT_EQ(refused.why, journal::Refusal::kAnotherUsers);
    EXPECT_EQ(refused.name, c.name);
    EXPECT_EQ(refused.owner, kStranger);
    EXPECT_EQ(files_of(fs), found);
    expect_refused_for_mallory(fs, c.name, found);
  }
}

// What the screen says of a file at a journal's name that every operation
// leaves alone: what it is, and a way out within the width of the others;
// never to move a delete's journal away before a copy from before is back.
TEST(Journal, TheScreenSaysWhyAJournalIsLeftAloneAndWhatToDo) {
  auto mid_delete = [](pc::MemoryFileSystem& fs) {
    kill_when(fs, [](Rig& r) { RENTREC c; DELREC(r.con, c, 1, 2); },
              [](const pc::MemoryFileSystem& d) { return d.has(kJournal2); });
  };
  struct Case {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> leave;  // on the ten units
    const char* what;
    const char* then;
  } cases[] = {
      {"someone's notes", [](pc::MemoryFileSystem& fs) { fs.put(kJournal1, "notes"); }, "PROPLEX.JN1 IS NOT THIS PROGRAM'S",
       "MOVE IT AWAY. NOTHING WAS CHANGED"},
      {"a journal of a later version",
       [](pc::MemoryFileSystem& fs) { fs.put(kJournal2, std::string("PROPLEXJ\x05\0\0\0", 12) + "later"); },
       "PROPLEX.JN2 IS OF A LATER PROPLEX", "SETTLE IT WITH THAT ONE. NOTHING WAS CHANGED"},
      {"another user's, with no name",
       [](pc::MemoryFileSystem& fs) {
         fs.put(kJournal1, "notes");
         fs.set_owner(kJournal1, 3000);
       },
       "PROPLEX.JN1 IS ANOTHER USER'S: UID 3000", "ONLY THEY MAY SETTLE IT. NOTHING WAS CHANGED"},
      {"an add's journal beside a backup",
       [](pc::MemoryFileSystem& fs) {
         cut_short(fs, kOperations[0].run);
         books(fs, 10, 5);
       },
       "PROPLEX.JN1 BELONGS TO OTHER FILES", "MOVE IT AWAY. NOTHING WAS CHANGED"},
      {"a delete's journal beside a backup",
       [&](pc::MemoryFileSystem& fs) {
         mid_delete(fs);
         books(fs, 10, 5);
       },
       "PROPLEX.JN2 BELONGS TO OTHER FILES", "PUT BACK A BACKUP BEFORE MOVING IT AWAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pc::MemoryFileSystem fs;
    books(fs, 10);
    c.leave(fs);
    Rig rig(fs);
    try {
      add_record(rig.con, unit(20));
      ADD_FAILURE() << "the add went ahead";
    } catch (const Failure& f) {
      const Trouble t = trouble_of(rig.con, f);
      EXPECT_EQ(t.what, c.what);
      EXPECT_EQ(t.then, c.then);
      EXPECT_LE(t.what.size(), 46u);
      EXPECT_LE(t.then.size(), 46u);
    }
  }
}

// Its journal is settled beside its own books, in the files it was written
// for or copied whole into new ones, as that release would have settled it
// (a delete or an insert finished, an add or a change undone, an erase
// finished); beside a backup copied over them it is refused and nothing
// changes, where the lengths and old bytes it holds tell the backup from a
// state of its update: always for a move, for the others a backup of other
// lengths. A backup of the same lengths is one an add or a change could
// have left, since none of their new bytes are in the journal: the add's
// last unit is taken back, the change's record set back, the rest kept; an
// erase whose count file was not yet written is dropped.
TEST(OlderJournals, SettledBesideTheirOwnBooksAndRefusedBesideOthers) {
  struct Fixture {
    const char* kind;
    const char* settled;  // the records once it is settled beside its own books, and the count
    const char* count;
    const char* as_many;  // likewise beside as many records of other units, counted; null: refused
    const char* as_many_count;
  } fixtures[] = {
      {"delete", "U1 U3 U4 U5 U6 U7 Z Z", " 6 \r\n", nullptr, nullptr},
      {"delete-one-segment", "U2 U3 U4 U5 U6 U7 Z Z", " 6 \r\n", nullptr, nullptr},
      {"insert", "U1 U9 U2 U3 U4 U5 U6 U7", " 8 \r\n", nullptr, nullptr},
      {"add", "U1 U2 U3 U4 U5 U6 U7 Z", " 7 \r\n", "U11 U12 U13 U14 U15 U16 U17 Z", " 7 \r\n"},
      {"add-growing", "U1 U2 U3", " 3 \r\n", "U11 U12 U13", " 3 \r\n"},
      {"change", "U1 U2 U3 U4 U5 U6 U7 Z", " 7 \r\n", "U11 U2 U13 U14 U15 U16 U17 U18", " 8 \r\n"},
      {"erase", "", " 0 \r\n", "U11 U12 U13 U14 U15 U16 U17 U18", " 8 \r\n"},
  };
  // Books put over the old release's: what they are once the start is done, or null when it refuses.
  struct Books {
    const char* label;
    std::function<void(pc::MemoryFileSystem&)> put;
    std::function<const char*(const Fixture&, const char*&)> want;
  };
  auto refused = [](const Fixture&, const char*&) -> const char* { return nullptr; };
  auto settled = [](const Fixture& f, const char*& count) {
    count = f.count;
    return f.settled;
  };
  const Books bookses[] = {
      {"its own books", [](pc::MemoryFileSystem&) {}, settled},
      {"its folder copied whole, into new files", copy_whole, settled},
      {"a backup of fewer units copied over", [](pc::MemoryFileSystem& fs) { books(fs, 2, 11); }, refused},
      {"a backup of more units copied over", [](pc::MemoryFileSystem& fs) { books(fs, 20, 1); }, refused},
      {"a backup of as many records copied over",
       [](pc::MemoryFileSystem& fs) { books(fs, static_cast<int>(fs.contents(kRentFile).size() / kRecordLength), 11); },
       [](const Fixture& f, const char*& count) {
         count = f.as_many_count;
         return f.as_many;
       }},
  };
  for (const Fixture& f : fixtures) {
    const Files left = old_release_left(f.kind);
    for (const Books& b : bookses) {
      SCOPED_TRACE(std::string(f.kind) + " beside " + b.label);
      pc::MemoryFileSystem fs;
      for (const auto& [name, bytes] : left) fs.put(name, bytes);
      ASSERT_TRUE(journal_left(fs));
      b.put(fs);
      const Files found = files_of(fs);
      Rig rig(fs);
      recover_data_files(rig.con);
      const char* count = nullptr;
      if (const char* names = b.want(f, count)) {
        EXPECT_EQ(names_in(fs.contents(kRentFile)), names);
        EXPECT_EQ(fs.contents(kCountFile), count);
        EXPECT_FALSE(journal_left(fs));
      } else {
        EXPECT_EQ(files_of(fs), found) << names_in(fs.contents(kRentFile));
        EXPECT_EQ(journal::refusal(fs).why, journal::Refusal::kOtherFiles);
      }
    }
  }
}

// The same on the real disk: the old release's delete settled beside its
// own books, refused beside a backup copied over them.
TEST(OlderJournals, OnTheRealDisk) {
  const Files left = old_release_left("delete");
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "a backup copied over" : "its own books");
    TempFolder folder(022);
    for (const auto& [name, bytes] : left) write_file(name, bytes);
    if (backup) {
      write_file(kRentFile, rent_of({11, 12, 13}));
      write_file(kCountFile, " 3 \r\n");
    }
    host::PosixFileSystem disk;
    Rig rig(disk);
    recover_data_files(rig.con);
    EXPECT_EQ(fsys::exists(kJournal1), backup);
    EXPECT_EQ(fsys::exists(kJournal2), backup);
    EXPECT_EQ(names_in(read_file(kRentFile)), backup ? "U11 U12 U13" : "U1 U3 U4 U5 U6 U7 Z Z");
    EXPECT_EQ(read_file(kCountFile), backup ? " 3 \r\n" : " 6 \r\n");
    if (backup) {
      EXPECT_EQ(read_file(kJournal1), left.at(kJournal1));
    }
  }
}

}  // namespace
}  // namespace records
