// Settling what a crash or a failure left at the journal's names: what the
// writers use of it before they begin and after they fail.
#pragma once

#include "records/journal.h"

namespace records::journal {

// Settles what an update, an erase or a move left (recover, as every update
// first does it). Throws console::Failure, changing nothing, when the books
// are to be left alone, and when the disk fails.
Recovery settle(pc::FileSystem& fs);
// Settles after a failure, if the disk lets it. A failure here is not the one to tell.
Recovery settle_quietly(pc::FileSystem& fs);

}  // namespace records::journal
