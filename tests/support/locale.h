// A decimal-comma locale (de_DE.UTF-8) for the length of a test, so that a
// test sees what a landlord whose LC_NUMERIC writes "1,5" sees. The machine's
// own is used when it has one; otherwise one is made with localedef (from
// Debian's locales package) into the folder PROPLEX_LOCALE_DIR names (a
// private temporary folder when it is unset) and found through LOCPATH.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

extern char** environ;

namespace testing_support {

class DecimalCommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  DecimalCommaLocale() {
    if (const char* lp = std::getenv("LOCPATH")) old_locpath_ = lp;
    old_locale_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, kName) == nullptr && !made_locale()) return;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    if (std::string(buf) != "1,5") {
      why_ = std::string(kName) + " does not write a decimal comma here";
      return;
    }
    ok_ = true;
  }
  ~DecimalCommaLocale() {
    std::setlocale(LC_ALL, old_locale_.c_str());
    if (old_locpath_) setenv("LOCPATH", old_locpath_->c_str(), 1);
    else unsetenv("LOCPATH");
    if (!own_dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(own_dir_, ec);
    }
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool ok() const { return ok_; }
  // Why there is no such locale here, for the test's skip message.
  const std::string& why() const { return why_; }
  // The LOCPATH under which the locale was found ("" for the machine's own), for a program started from the test.
  const std::string& locpath() const { return locpath_; }

 private:
  // Makes the locale in the shared folder (once for all test processes) and switches to it.
  bool made_locale() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir;
    if (const char* d = std::getenv("PROPLEX_LOCALE_DIR"); d && *d) {
      dir = d;
      fs::create_directories(dir, ec);
    } else {
      std::string tmpl = (fs::temp_directory_path(ec) / "proplex-locale-XXXXXX").string();
      if (mkdtemp(tmpl.data()) == nullptr) return fail("no temporary folder for the locale");
      dir = own_dir_ = tmpl;
    }
    fs::path target = dir / kName;
    if (!fs::exists(target / "LC_NUMERIC", ec)) {
      // Made aside and renamed into place, so that parallel tests never see half a locale.
      std::string work = (dir / "new-XXXXXX").string();
      if (mkdtemp(work.data()) == nullptr) return fail("cannot write in " + dir.string());
      std::string out = work + "/" + kName;
      const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
      pid_t pid;
      int status = -1;
      bool ran = posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
                 waitpid(pid, &status, 0) == pid;
      // localedef warns (status 1) about things that do not stop the locale from working.
      if (ran && fs::exists(fs::path(out) / "LC_NUMERIC", ec)) fs::rename(out, target, ec);
      fs::remove_all(work, ec);
      if (!fs::exists(target / "LC_NUMERIC", ec))
        return fail("localedef could not make " + std::string(kName) + " (is the locales package installed?)");
    }
    locpath_ = dir.string();
    setenv("LOCPATH", locpath_.c_str(), 1);
    if (std::setlocale(LC_ALL, kName) == nullptr) return fail("the made locale " + target.string() + " does not load");
    return true;
  }
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  bool ok_ = false;
  std::string why_;
  std::string old_locale_;
  std::optional<std::string> old_locpath_;
  std::string locpath_;
  std::string own_dir_;
};

}  // namespace testing_support
