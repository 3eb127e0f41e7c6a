// A fresh folder under the system's temporary folder (TMPDIR) as the working
// folder of a test on the real disk, with the umask it asks for. However the
// test ends, the working folder and the umask are put back and the folder is
// removed with all it holds.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

struct TempFolder {
  explicit TempFolder(mode_t mask = 022) : old_dir(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "proplex-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + tmpl);
    path = tmpl;
    std::filesystem::current_path(path);
    old_mask = umask(mask);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_dir, ec);
    umask(old_mask);
    std::filesystem::remove_all(path, ec);
  }

  std::filesystem::path old_dir;
  mode_t old_mask = 022;
  std::filesystem::path path;
};

}  // namespace testing_support
