// The erase's safety net: before the database is erased, its two files are
// copied into a folder of their own under the program's data home, where
// they can be copied back from. And the copy of the books a year's close
// keeps beside them.
#pragma once
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pc/filesystem.h"

namespace host {

// $XDG_DATA_HOME/proplex, or ~/.local/share/proplex when that is unset or
// not an absolute path; empty when there is no home folder either.
std::string data_home();

// Copies RENT.XD and PXMAXREC.XD of the books' folder (those that exist),
// through the disk the books are on, into a new folder root/YYYY-MM-DD-HHMMSS
// (local time of `now`; "-2", "-3" ... after it when that is taken), private
// to the user. The copy is made under a name of its own,
// root/.YYYY-MM-DD-HHMMSS.partial, each file synced and then the folder, and
// only then renamed to its date, never over a folder there: a dated folder
// holds the whole copy, whenever the program is stopped. root and its
// parents are made as needed, each new one synced into the folder above it.
// While the copy is made the root's lock is held shared, so that a start
// clearing away what an erase cut short leaves it be (and no copy is made
// while such a start holds the lock longer than a moment). True, with the folder
// in kept_in (empty when there was nothing to copy), or false with the
// reason nothing could be kept in why; a copy left half made is removed.
bool keep_erased_copy(pc::FileSystem& disk, const std::string& root, std::time_t now, std::string& kept_in,
                      std::string& why);

// What a start found under root of copies an erase was stopped in the
// middle of (a kill, a power cut): each partial folder removed, or left
// where it cannot be, with why.
struct PartialCopies {
  std::vector<std::string> removed;                       // the folders, by path
  std::vector<std::pair<std::string, std::string>> left;  // a folder and why it stays
};
// Clears them away, through the disk; looks at nothing while another copy
// of the program is keeping a copy there (it holds the root's lock).
PartialCopies clear_partial_copies(pc::FileSystem& disk, const std::string& root);

// What a copy is made of, piece by piece, as each is written into it: the
// file's name and its next bytes, from its first on.
using CopiedBytes = std::function<void(const std::string& name, const char* bytes, size_t n)>;

// What else goes into a year's copy once its data files are in: the files
// it makes in the folder open at into, each synced and made read-only;
// false, with why, when they cannot all be made.
using FillCopy = std::function<bool(int into, std::string& why)>;

// The copy a year's close keeps: RENT.XD and PXMAXREC.XD of the books'
// folder, open at `folder` (those that exist), copied into the folder `year`
// beside them. The copy is made in ".YEAR.closing" (one left by a copy cut
// short is removed first, with every file in it), each file synced and made
// read-only, then what fill makes there, then renamed to `year` (an empty
// folder there is replaced), which is made read-only and synced into the
// books' folder: `year` holds the whole copy, and all that fill made, or
// none. False with the reason in why when it could not be made. Each data
// file's bytes are shown to copied as they are written, so that the caller
// knows what the copy holds without reading it again (a copy that then
// fails showed only a part).
bool keep_year_copy(int folder, const std::string& year, std::string& why, const CopiedBytes& copied = {},
                    const FillCopy& fill = {});
// True when the folder `name` in the books' folder holds a data file.
bool holds_books(int folder, const std::string& name);

}  // namespace host
