// The few lines the program leaves on standard error below its last
// screen: where the books are, and whether they were a closed year's (or
// that the folder holds none, and how to make or find them), why books that every user may write to were only
// read, where the printed jobs went, a printer failure and the log that
// tells why, the copies the erases kept, and what became of copies an
// erase was stopped in the middle of.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Outcome {
  std::string folder;        // the data folder, absolute
  bool books = false;        // the folder holds books at the end
  std::string closed_year;   // the year, when the books were a closed year's (read-only)
  int jobs_printed = 0;
  int jobs_failed = 0;
  std::string destination;   // where the jobs went, in words ("the file /books/LPT1.TXT")
  std::string log;           // the log that holds a printer failure's reason
  std::vector<std::string> erased_copies;  // the folder of each erase's copy, in order
  bool open_to_all = false;  // every user may write to the folder: the books were only read
  // What the start found of erase's copies cut short: each removed, or left with why.
  std::vector<std::string> partial_copies_removed;
  std::vector<std::pair<std::string, std::string>> partial_copies_left;
};

// The lines, each beginning "proplex: ", without line ends; only the books'
// line when nothing else was done.
std::vector<std::string> closing_lines(const Outcome& o);

}  // namespace app
