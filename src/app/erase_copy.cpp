// The erase with its safety net: the copy comes after the user's yes and
// before the first file is touched; a copy that cannot be made stops it.
#include "app/program.h"
#include "devices/devices.h"
#include "devices/video.h"
#include "pc/cp437.h"

namespace app {
namespace {

constexpr const char* kNoCopy = "NO COPY OF YOUR FILES COULD BE KEPT.";
constexpr const char* kNothingErased = "NOTHING WAS ERASED.";
constexpr const char* kHitAnyKey = "HIT ANY KEY TO CONTINUE...";

// Says that no copy could be kept and why; false, for the erase to stop.
bool no_copy_kept(Console& con, const std::string& why) {
  con.locate(15, 22);
  con.print_line(kNoCopy);
  con.locate(16, 22);
  con.print_line(kNothingErased);
  con.locate(17, 1);
  con.print(pc::utf8_to_cp437(why).substr(0, 79));
  con.locate(18, 35);
  con.print_line(kHitAnyKey);
  devices::WAITKEY(con);
  return false;
}

}  // namespace

void erase_with_copy(Program& p) {
  if (!p.keep_erased_copy) {
    records::erase_files(p.con);
    return;
  }
  records::erase_files(p.con, [&p](std::string& kept_in) {
    std::string why;
    return p.keep_erased_copy(kept_in, why) || no_copy_kept(p.con, why);
  });
}

}  // namespace app
