// The printer destination's checks at start: files and folders looked at,
// a PDF folder made, a command's program looked for on PATH, a queue's name.
#include "host/printing/printer_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/printing/printer_io.h"
#include "host/printing/printers.h"

namespace host {
namespace {

// Where PATH is not set the shell looks here.
constexpr const char* kShellPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// The longest queue name a CUPS server takes.
constexpr size_t kMaxQueueName = 127;

// Words a shell runs itself, or reads as its own syntax, whatever PATH holds.
constexpr std::string_view kShellWords[] = {
    "!",     "{",      "}",       "[[",     "]]",     "case",     "do",      "done",   "elif",   "else",
    "esac",  "fi",     "for",     "function", "if",   "in",       "select",  "then",   "time",   "until",
    "while", ".",      ":",       "[",      "alias",  "bg",       "break",   "cd",     "command", "continue",
    "echo",  "eval",   "exec",    "exit",   "export", "false",    "fc",      "fg",     "getopts", "hash",
    "jobs",  "kill",   "local",   "printf", "pwd",    "read",     "readonly", "return", "set",    "shift",
    "test",  "times",  "trap",    "true",   "type",   "ulimit",   "umask",   "unalias", "unset",  "wait",
};

std::string reason(int err) { return std::strerror(err); }

// True when path (from at) may be written, with AT_EACCESS: as the program
// itself would open it.
bool writable(int at, const std::string& path, int more = 0) {
  return ::faccessat(at, path.c_str(), W_OK | more, AT_EACCESS) == 0;
}

// The folder of a file's path: "." for a bare name, "/" for one at the root.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A printer file (or text file): empty when it can be appended to, else why
// not. A printer file named without a folder (the default LPT1.TXT, beside
// the books) is left to its first job where the books' folder may not be
// written: books that may only be read still open, to be looked at.
std::string file_problem(int at, const std::string& path, const std::string& shown_from, bool beside_books) {
  const std::string shown = path_in(shown_from, path);
  struct stat st;
  if (::fstatat(at, path.c_str(), &st, 0) == 0) {
    if (S_ISDIR(st.st_mode)) return shown + " is a folder";
    if (!writable(at, path)) return "it may not be written: " + reason(errno);
    return "";
  }
  if (errno != ENOENT) return shown + " cannot be reached: " + reason(errno);
  const std::string folder = folder_of(path);
  const std::string shown_folder = path_in(shown_from, folder);
  if (::fstatat(at, folder.c_str(), &st, 0) != 0) {
    if (errno == ENOENT) return "the folder " + shown_folder + " does not exist";
    return "the folder " + shown_folder + " cannot be reached: " + reason(errno);
  }
  if (!S_ISDIR(st.st_mode)) return shown_folder + " is not a folder";
  if (!writable(at, folder, X_OK)) {
    if (beside_books && folder == "." && (errno == EACCES || errno == EROFS)) return "";
    return "the folder " + shown_folder + " may not be written: " + reason(errno);
  }
  return "";
}

// Makes the folder at path (from at) and each one above it that is missing,
// for the user alone, as mkdir -p makes them, each then opened through the
// one above it. Empty when the folder is there and may be written, else why not.
std::string folder_problem(int at, const std::string& path, const std::string& shown_from) {
  const bool absolute = !path.empty() && path[0] == '/';
  int here = ::openat(absolute ? AT_FDCWD : at, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return "the folder " + path_in(shown_from, absolute ? "/" : ".") + " cannot be reached: " + reason(errno);
  std::string walked = absolute ? "/" : "";
  for (size_t i = 0; i <= path.size();) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    walked += (walked.empty() || walked.back() == '/' ? "" : "/") + part;
    const int made = ::mkdirat(here, part.c_str(), 0700) == 0 ? 0 : errno;
    const int next = ::openat(here, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int open_err = errno;
    ::close(here);
    if (next < 0) {
      const std::string shown = path_in(shown_from, walked);
      if (open_err == ENOTDIR) return shown + " is not a folder";
      if (made != 0 && made != EEXIST) return "the folder " + shown + " cannot be made: " + reason(made);
      return "the folder " + shown + " cannot be reached: " + reason(open_err);
    }
    here = next;
  }
  const bool ok = writable(here, ".", X_OK);
  const int err = errno;
  ::close(here);
  if (!ok) return "the folder " + path_in(shown_from, path.empty() ? "." : path) + " may not be written: " + reason(err);
  return "";
}

// True when path (from at) is a program that may be run.
bool runnable(int at, const std::string& path) {
  struct stat st;
  return ::fstatat(at, path.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(at, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The command's program: empty when it is found, else why not.
std::string command_problem(int at, const std::string& command, const std::string& shown_from) {
  const std::string program = command_program(command);
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) {
    if (runnable(at, program)) return "";
    return "the program " + path_in(shown_from, program) + " is not there or may not be run";
  }
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : kShellPath;
  for (size_t i = 0; i <= path.size();) {
    size_t end = path.find(':', i);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(i, end - i);
    i = end + 1;
    // An empty part is the folder the command starts in, the books'.
    if (runnable(at, (dir.empty() ? "." : dir) + "/" + program)) return "";
  }
  return "the program " + program + " is not found on PATH (" + path + ")";
}

// A CUPS queue's name: empty when a server could hold a queue of that name.
std::string queue_problem(const DestinationText& d) {
  const std::string kind = d.kind == DestinationText::kCupsRaw ? "cups-raw:" : "cups:";
  if (d.colon && d.rest.empty())
    return "'" + kind + "' names no queue (the default queue is -p " + kind.substr(0, kind.size() - 1) + ")";
  if (d.rest.size() > kMaxQueueName)
    return "a queue's name has at most " + std::to_string(kMaxQueueName) + " characters";
  for (unsigned char c : d.rest) {
    if (c <= ' ' || c == 0x7F || std::strchr("/\\?'\"#", c) != nullptr)
      return "a queue's name holds no blanks, control characters or any of / \\ ? ' \" #";
  }
  return "";
}

std::string standard_output_problem(PrintingFrom from) {
  if (from == PrintingFrom::kScreen) return "the screen's terminal is standard output (-p - goes with --print)";
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return "standard output is closed";
  if ((flags & O_ACCMODE) == O_RDONLY) return "standard output may not be written";
  return "";
}

}  // namespace

std::string command_program(const std::string& command) {
  const size_t start = command.find_first_not_of(" \t\n");
  if (start == std::string::npos) return "";
  const size_t end = command.find_first_of(" \t\n;&|<>()", start);
  const std::string word = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A quote, an expansion, a pattern, an assignment, a comment or a home
  // folder: what the word becomes is the shell's to say.
  if (word.empty() || word.find_first_of("'\"\\$`*?[]{}~=#!%") != std::string::npos) return "";
  for (std::string_view own : kShellWords)
    if (word == own) return "";
  const size_t after = end == std::string::npos ? end : command.find_first_not_of(" \t", end);
  if (after != std::string::npos) {
    // "name ()" defines a function; "2>file" redirects a descriptor.
    if (command[after] == '(') return "";
    if ((command[end] == '<' || command[end] == '>') && word.find_first_not_of("0123456789") == std::string::npos)
      return "";
  }
  return word;
}

bool check_printer(const std::string& dest, int folder, std::string& error, PrintingFrom from) {
  if (dest.empty()) {
    error = "the printer destination is empty";
    return false;
  }
  const DestinationText d = parse_destination(dest);
  if (d.kind == DestinationText::kText && d.rest.empty()) {
    error = "text: needs the name of a file, as in text:report.txt";
    return false;
  }
  std::string problem;
  // The folder's name, for what is said of a file or folder in it.
  const std::string shown_from = folder_name(folder);
  switch (d.kind) {
    case DestinationText::kFile: problem = file_problem(folder, d.rest, shown_from, true); break;
    case DestinationText::kText: problem = file_problem(folder, d.rest, shown_from, false); break;
    case DestinationText::kPdf: problem = folder_problem(folder, d.rest, shown_from); break;
    case DestinationText::kCommand: problem = command_problem(folder, d.rest, shown_from); break;
    case DestinationText::kCups:
    case DestinationText::kCupsRaw: problem = queue_problem(d); break;
    case DestinationText::kStandardOutput: problem = standard_output_problem(from); break;
  }
  if (problem.empty()) return true;
  const bool cups = d.kind == DestinationText::kCups || d.kind == DestinationText::kCupsRaw;
  const bool no_queue = cups && d.colon && d.rest.empty();
  error = "cannot print to " + (no_queue ? std::string("CUPS") : destination_words(dest, shown_from)) + ": " + problem;
  return false;
}

}  // namespace host
