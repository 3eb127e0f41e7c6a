// The folder every user may write to: the look, and its words.
#include "app/open_folder.h"

namespace app {

bool open_to_all(pc::FileSystem& disk) {
  const pc::FileInfo folder = disk.stat(".");
  return folder.exists && (folder.perms & 02) != 0;
}

std::string open_to_all_reason(const std::string& folder) {
  return "every user may write to " + folder +
         ", so the books there are only read, never written: move them into a folder of your own to change them";
}

}  // namespace app
