// The few lines the program leaves on standard error below its last
// screen: where the books are (or that the folder holds none, and how to
// make or find them), where the printed jobs went, a printer failure and
// the log that tells why, and the copies the erases kept.
#pragma once
#include <string>
#include <vector>

namespace app {

struct Outcome {
  std::string folder;        // the data folder, absolute
  bool books = false;        // the folder holds books at the end
  int jobs_printed = 0;
  int jobs_failed = 0;
  std::string destination;   // where the jobs went, in words ("the file /books/LPT1.TXT")
  std::string log;           // the log that holds a printer failure's reason
  std::vector<std::string> erased_copies;  // the folder of each erase's copy, in order
};

// The lines, each beginning "proplex: ", without line ends; only the books'
// line when nothing else was done.
std::vector<std::string> closing_lines(const Outcome& o);

}  // namespace app
