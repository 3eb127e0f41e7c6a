// Tests of the printer destination's checks at start, on the real disk:
// each kind of destination good and bad, PDF folders made for the user
// alone, and what an ordinary user may not write.
#include "host/printing/printer_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_rig.h"

namespace host {
namespace {

using testing_support::TempDir;

// A books folder with a printer file in it, a file that is no folder, a
// folder of programs, and the books' folder open as the program holds it.
class PrinterCheck : public testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    // An ordinary user reaches what is in it.
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    for (const char* dir : {"books", "bin", "ro"}) ASSERT_EQ(::mkdir((top / dir).c_str(), 0755), 0);
    std::ofstream(top / "books/LPT1.TXT") << "earlier\n";
    std::ofstream(top / "afile") << "x";
    program(top / "bin/myprinter", 0755);
    program(top / "bin/notrun", 0644);
    program(top / "books/print.sh", 0755);
    ASSERT_EQ(::chmod((top / "ro").c_str(), 0555), 0);
    folder = ::open((top / "books").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
  }
  void TearDown() override {
    ::close(folder);
    ::setenv("PATH", saved_path.c_str(), 1);
    ::chmod((top / "ro").c_str(), 0755);
  }
  static void program(const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\ncat >/dev/null\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  TempDir top;
  int folder = -1;
  std::string saved_path;
};

struct Case {
  std::string dest;
  std::string error;  // empty: the destination passes
  std::string path = "";  // PATH, where it matters
  PrintingFrom from = PrintingFrom::kCommandLine;
};

// Runs each case, the error in full; what did not come out as it should.
std::string run_cases(int folder, const std::vector<Case>& cases) {
  std::string wrong;
  for (const Case& c : cases) {
    if (!c.path.empty()) ::setenv("PATH", c.path.c_str(), 1);
    std::string error = "untouched";
    const bool ok = check_printer(c.dest, folder, error, c.from);
    if (ok != c.error.empty() || (!ok && error != c.error))
      wrong += "'" + c.dest + "': " + (ok ? "passed" : error) + "; wanted " + (c.error.empty() ? "a pass" : c.error) + "\n";
    if (ok && error != "untouched") wrong += "'" + c.dest + "': a pass said '" + error + "'\n";
  }
  return wrong;
}

TEST_F(PrinterCheck, EachDestinationGoodAndBad) {
  const std::string t = top.path(), books = top / "books", bin = top / "bin";
  const std::vector<Case> cases = {
      // Printer files and text files: the file, else its folder.
      {"LPT1.TXT", ""},
      {"NEW.TXT", ""},
      {t + "/afile", ""},
      {t + "/none/lpt", "cannot print to the file " + t + "/none/lpt: the folder " + t + "/none does not exist"},
      {"sub/lpt", "cannot print to the file " + books + "/sub/lpt: the folder " + books + "/sub does not exist"},
      {t, "cannot print to the file " + t + ": " + t + " is a folder"},
      {t + "/afile/lpt", "cannot print to the file " + t + "/afile/lpt: " + t + "/afile/lpt cannot be reached: Not a directory"},
      {"text:" + t + "/out.txt", ""},
      {"text:" + t + "/none/out.txt",
       "cannot print to the text file " + t + "/none/out.txt: the folder " + t + "/none does not exist"},
      {"text:", "text: needs the name of a file, as in text:report.txt"},
      {"", "the printer destination is empty"},
      // Commands: the program of the first word, on PATH or by its path.
      {"|myprinter -x", "", bin},
      {"|  myprinter|cat", "", bin},
      {"|cat", "cannot print to the command 'cat': the program cat is not found on PATH (" + bin + ")", bin},
      {"|notrun", "cannot print to the command 'notrun': the program notrun is not found on PATH (" + bin + ")", bin},
      {"|print.sh", "", bin + ":"},
      {"|print.sh", "cannot print to the command 'print.sh': the program print.sh is not found on PATH (" + bin + ")", bin},
      {"|./print.sh", "", bin},
      {"|" + bin + "/myprinter", "", "/nowhere"},
      {"|./gone.sh -d x", "cannot print to the command './gone.sh -d x': the program " + books + "/gone.sh is not there or may not be run", bin},
      {"|" + bin + "/notrun", "cannot print to the command '" + bin + "/notrun': the program " + bin + "/notrun is not there or may not be run", bin},
      // What the shell makes something else of is left to it.
      {"|'no such' -x", "", bin},
      {"|LANG=C nosuch", "", bin},
      {"|cd /tmp && nosuch", "", bin},
      {"|exec nosuch", "", bin},
      {"|2>/dev/null nosuch", "", bin},
      {"|nosuch() { :; }; nosuch", "", bin},
      {"|$HOME/nosuch", "", bin},
      // CUPS: a queue's name a server can hold; the server is not asked.
      {"cups", ""},
      {"cups:office", ""},
      {"cups-raw:dot.matrix_2", ""},
      {"cups:" + std::string(127, 'q'), ""},
      {"cups:", "cannot print to CUPS: 'cups:' names no queue (the default queue is -p cups)"},
      {"cups-raw:", "cannot print to CUPS: 'cups-raw:' names no queue (the default queue is -p cups-raw)"},
      {"cups:of fice", "cannot print to the CUPS queue of fice: a queue's name holds no blanks, control characters or any of / \\ ? ' \" #"},
      {"cups-raw:a/b", "cannot print to the CUPS queue a/b (raw): a queue's name holds no blanks, control characters or any of / \\ ? ' \" #"},
      {"cups:" + std::string(128, 'q'), "cannot print to the CUPS queue " + std::string(128, 'q') + ": a queue's name has at most 127 characters"},
      // PDF folders: there or made.
      {"pdf", ""},
      {"pdf:", ""},
      {"pdf:" + t + "/made/a", ""},
      {"pdf:later", ""},
      {"pdf:" + t + "/afile", "cannot print to PDF files in " + t + "/afile: " + t + "/afile is not a folder"},
      {"pdf:" + t + "/afile/x", "cannot print to PDF files in " + t + "/afile/x: " + t + "/afile is not a folder"},
      // Standard output: the command line's alone.
      {"-", ""},
      {"-", "cannot print to standard output: the screen's terminal is standard output (-p - goes with --print)", "",
       PrintingFrom::kScreen},
      {"LPT1.TXT", "", "", PrintingFrom::kScreen},
  };
  EXPECT_EQ(run_cases(folder, cases), "");
  // A file is not made before its first job; a PDF folder is, where the books' folder takes it from.
  struct stat st;
  EXPECT_NE(::stat((top / "books/NEW.TXT").c_str(), &st), 0);
  EXPECT_EQ(::stat((top / "books/later").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PrinterCheck, APdfFolderIsMadeForTheUserAloneWithTheFoldersAboveIt) {
  std::string error;
  ASSERT_TRUE(check_printer("pdf:" + (top / "Documents/2026/reports"), folder, error)) << error;
  for (const char* made : {"Documents", "Documents/2026", "Documents/2026/reports"}) {
    SCOPED_TRACE(made);
    struct stat st;
    ASSERT_EQ(::stat((top / made).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  // A folder there already is left as it is; ".." and "." are walked as mkdir -p walks them.
  ASSERT_TRUE(check_printer("pdf:" + (top / "bin/../Documents/./2026"), folder, error)) << error;
  struct stat bin;
  ASSERT_EQ(::stat((top / "bin").c_str(), &bin), 0);
  EXPECT_EQ(bin.st_mode & 07777, 0755u);
}

// Root may write anywhere: as root these run as the user 65534.
TEST_F(PrinterCheck, WhatAnOrdinaryUserMayNotWriteIsRefusedNamingTheFolder) {
  const std::string t = top.path();
  std::ofstream(top / "theirs.txt") << "x";
  ASSERT_EQ(::chmod((top / "theirs.txt").c_str(), 0644), 0);
  const std::string denied = ": Permission denied";
  const std::vector<Case> cases = {
      {"pdf:" + t + "/ro/2026", "cannot print to PDF files in " + t + "/ro/2026: the folder " + t + "/ro/2026 cannot be made" + denied},
      {"pdf:" + t + "/ro/a/b", "cannot print to PDF files in " + t + "/ro/a/b: the folder " + t + "/ro/a cannot be made" + denied},
      {"pdf:" + t + "/ro", "cannot print to PDF files in " + t + "/ro: the folder " + t + "/ro may not be written" + denied},
      {t + "/ro/LPT1.TXT", "cannot print to the file " + t + "/ro/LPT1.TXT: the folder " + t + "/ro may not be written" + denied},
      {"text:" + t + "/ro/out.txt", "cannot print to the text file " + t + "/ro/out.txt: the folder " + t + "/ro may not be written" + denied},
      {t + "/theirs.txt", "cannot print to the file " + t + "/theirs.txt: it may not be written" + denied},
      {"text:OUT.TXT", "cannot print to the text file " + t + "/ro/OUT.TXT: the folder " + t + "/ro may not be written" + denied},
      {"pdf", "cannot print to PDF files in " + t + "/ro: the folder " + t + "/ro may not be written" + denied},
      // The default printer file beside books that may only be read: they still open.
      {"LPT1.TXT", ""},
  };
  // The books' folder here is one the user may not write.
  const int ro = ::open((top / "ro").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(testing_support::as_ordinary_user([&] { return run_cases(ro, cases); }), "");
  ::close(ro);
  struct stat st;
  EXPECT_NE(::stat((top / "ro/2026").c_str(), &st), 0);
  EXPECT_NE(::stat((top / "ro/a").c_str(), &st), 0);
}

TEST(CommandProgram, TheFirstWordWhereTheShellRunsItByName) {
  const struct {
    const char* command;
    const char* program;
  } cases[] = {
      {"lp -d office", "lp"},     {"  lpr", "lpr"},          {"cat>out.txt", "cat"},  {"a2ps|lp", "a2ps"},
      {"/usr/bin/lp", "/usr/bin/lp"}, {"lp;echo done", "lp"}, {"", ""},             {"   ", ""},
      {"'lp' -d x", ""},          {"\"lp\"", ""},            {"$PRINTER", ""},        {"~/bin/print", ""},
      {"A=1 lp", ""},             {"if true; then lp; fi", ""}, {"{ lp; }", ""},     {"(lp)", ""},
      {"2>err lp", ""},           {"f () { lp; }; f", ""},   {"2 >err", "2"},         {"l* x", ""},
      {"# lp", ""},               {"! lp", ""},              {"cd /tmp; lp", ""},     {"exec lp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(command_program(c.command), c.program);
  }
}

}  // namespace
}  // namespace host
