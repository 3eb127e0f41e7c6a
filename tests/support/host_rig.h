// Helpers for tests of the Linux side against real files, programs and
// servers: a temporary folder removed afterwards, whole files, the output of
// a command, a printer fed a whole job, and a check run as an ordinary user.
#pragma once
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "pc/bios.h"
#include "pc/printer.h"

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "proplex-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the shell command writes on standard output; status gets its exit status.
inline std::string command_output(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// Sends a whole job; the first status that is not ready, or ready.
inline uint8_t send_all(pc::Printer& p, std::string_view bytes) {
  for (char c : bytes) {
    uint8_t st = p.send(static_cast<uint8_t>(c));
    if (st != pc::kPrnReady) return st;
  }
  return pc::kPrnReady;
}

// A server of the test's own, started in a temporary folder by one of the
// scripts of tests/support/ ("private_cupsd.sh", "private_pulse.sh") and
// stopped at the end. When it cannot start here, skip_reason() says why.
class PrivateServer {
 public:
  explicit PrivateServer(const std::string& script) {
    const char* src = std::getenv("PROPLEX_SOURCE_DIR");
    script_ = std::string(src ? src : ".") + "/tests/support/" + script;
    int st = 0;
    std::string out = command_output(script_ + " start '" + dir_.path() + "' 2>'" + (dir_ / "start.err") + "'", &st);
    if (st == 0) address_ = out.substr(0, out.find('\n'));
    else skip_reason_ = script + " could not start a server here: " + read_file(dir_ / "start.err");
  }
  ~PrivateServer() { command_output(script_ + " stop '" + dir_.path() + "'"); }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  const std::string& address() const { return address_; }  // what the script printed
  const std::string& skip_reason() const { return skip_reason_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string script_, address_, skip_reason_;
};

// Runs check as the ordinary user 65534, in a child, when this is root (who
// may write anywhere), else as this user; what check returns, or what kept
// the child from returning it.
inline std::string as_ordinary_user(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(2);
    std::string said = check();
    ssize_t w = ::write(out[1], said.data(), said.size());
    ::_exit(w == static_cast<ssize_t>(said.size()) ? 0 : 3);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t r; (r = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(r));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "cannot become the user 65534 here";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return said + " (the child ended with " + std::to_string(status) + ")";
  return said;
}

// What the program writes on standard error while fn runs.
template <class Fn>
std::string captured_stderr(Fn&& fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace testing_support
