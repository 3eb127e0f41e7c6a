// Books in a folder that every user may write to (its mode gives others
// write, as /tmp has, sticky or not) are read and never written: any user
// could put files of their own among them, a journal or a lock file, or
// take the books' place. The program opens such books as read-only books,
// and says why and what to do.
#pragma once
#include <string>

#include "pc/filesystem.h"

namespace app {

// True when every user may write to the folder of the books on disk.
bool open_to_all(pc::FileSystem& disk);

// Why the books in folder are not written and what to do, for one line
// after "proplex: " (and what comes before it on that line).
std::string open_to_all_reason(const std::string& folder);

}  // namespace app
