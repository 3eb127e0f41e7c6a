// The erase's safety net: before the database is erased, its two files are
// copied into a folder of their own under the program's data home, where
// they can be copied back from. And the copy of the books a year's close
// keeps beside them.
#pragma once
#include <ctime>
#include <string>

#include "pc/filesystem.h"

namespace host {

// $XDG_DATA_HOME/proplex, or ~/.local/share/proplex when that is unset or
// not an absolute path; empty when there is no home folder either.
std::string data_home();

// Copies RENT.XD and PXMAXREC.XD of the current folder (those that exist),
// through the disk the books are on,
// into a new folder root/YYYY-MM-DD-HHMMSS (local time of `now`; "-2", "-3"
// ... after it when that is taken), made with its parents, private to the
// user, every copy and folder synced. True, with the folder in kept_in
// (empty when there was nothing to copy), or false with the reason nothing
// could be kept in why; a copy left half made is removed again.
bool keep_erased_copy(pc::FileSystem& disk, const std::string& root, std::time_t now, std::string& kept_in,
                      std::string& why);

// The copy a year's close keeps: RENT.XD and PXMAXREC.XD of the current
// folder (those that exist) copied into the folder `year` beside them. The
// copy is made in ".YEAR.closing" (one left by a copy cut short is removed
// first), each file synced and made read-only, then renamed to `year` (an
// empty folder there is replaced), which is made read-only and synced into
// the current folder: `year` holds the whole copy or none. False with the
// reason in why when it could not be made.
bool keep_year_copy(const std::string& year, std::string& why);
// True when the folder holds a data file.
bool holds_books(const std::string& folder);
// True when the folder holds the same data files as the current folder, byte for byte.
bool same_books(const std::string& folder);

}  // namespace host
