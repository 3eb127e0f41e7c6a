// The erase's safety net: before the database is erased, its two files are
// copied into a folder of their own under the program's data home, where
// they can be copied back from.
#pragma once
#include <ctime>
#include <string>

namespace host {

// $XDG_DATA_HOME/proplex, or ~/.local/share/proplex when that is unset or
// not an absolute path; empty when there is no home folder either.
std::string data_home();

// Copies RENT.XD and PXMAXREC.XD of the current folder (those that exist)
// into a new folder root/YYYY-MM-DD-HHMMSS (local time of `now`; "-2", "-3"
// ... after it when that is taken), made with its parents, private to the
// user, every copy and folder synced. Returns the empty text, with the
// folder in kept_in (empty when there was nothing to copy), or the reason
// nothing could be kept; a copy left half made is removed again.
std::string keep_erased_copy(const std::string& root, std::time_t now, std::string& kept_in);

}  // namespace host
