// Printer bytes as the text a reader sees, for the destinations that are not
// a printer of the PC's kind (a CUPS queue in text mode, a PDF, a text file):
// code page 437 becomes UTF-8, a line ends in LF alone, a form feed stays as
// "\f" at the start of a line and marks a page end, and the printer's
// control codes (DC2 and the like) are dropped. A backspace moves the print
// head back and what follows prints over it, as on paper.
#pragma once
#include <string>
#include <string_view>

namespace host {

class PrintText {
 public:
  // Converts the next bytes of a job, appending whole lines and page ends to out.
  void feed(std::string_view bytes, std::string& out);
  // Ends the job: a last line without a line end comes out when it shows anything.
  void finish(std::string& out);

 private:
  void end_line(std::string& out);

  std::string line_;  // the code page 437 characters of the line under the head
  size_t col_ = 0;    // where the head stands on it, from 0
};

// A whole job at once.
std::string print_text(std::string_view bytes);

}  // namespace host
