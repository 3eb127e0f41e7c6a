// The import: the records of the books replaced whole by records staged in
// a file beside them, rolled forward under one journal. What the journal's
// other rooms use of it: whether a journal of an import is one this program
// writes, whether the books fit it, and its settling.
//
// The staged file (kStagedName), made before the journal and synced whole:
//
//   offset size
//        0    8 magic "PROPLEXI"
//        8    4 format version, 1
//       12    4 0
//       16      the records, 401 bytes each, in their order
//
// The journal (kind kImport, written as version kImportVersion) holds no
// bytes the import writes: those are the staged file's, which it names by
// length and checksum (seeded with its nonce). What it holds of the books
// as they were, so that recovery can tell these books from others: each
// file's length (-1: not there), the count file as a whole-file region, a
// checksum of each block of kImportBlock bytes of RENT.XD, and the bytes
// themselves of the few blocks that a write torn at its middle could leave
// half old and half new (the tail from the last even pair of blocks before
// the new length, and the block that held the old end where the books
// grow). The records are copied in pieces of an even number of blocks, so
// every other block is wholly old, wholly new, or (past the old length) a
// hole of zeros.
#pragma once
#include <cstdint>
#include <string_view>

#include "records/journal/fit.h"
#include "records/journal/format.h"

namespace records::journal {

inline constexpr std::string_view kStagedMagic = "PROPLEXI";
inline constexpr int64_t kStagedHeader = 16;
inline constexpr int64_t kImportBlock = 4096;

// A journal of an import says of the staged file and of the books' blocks
// what the header says of the counts and lengths.
bool import_agrees(const Journal& j);
// Whether the staged file is the one j names and the books a state of its
// update: as before it (kAsBefore), on the way, or after it.
Fit import_fits(pc::FileSystem& fs, const Journal& j);
// Settles an import's journal that fits: the staged records copied over
// RENT.XD and the count written (unless dropped: nothing of it reached the
// books), then the journal and the staged file removed.
void settle_import(pc::FileSystem& fs, const Journal& j, bool dropped);
// Removes a staged file of ours that no journal names; true when there was one.
bool clear_staged(pc::FileSystem& fs);

}  // namespace records::journal
