// The printer destination the user names (--printer), made from its text:
//   FILE             appended to as the PC's printer would print (the default LPT1.TXT)
//   |COMMAND         each job piped to a shell command
//   cups[:QUEUE]     a CUPS queue (the default queue without a name), as text
//   cups-raw[:QUEUE] a CUPS queue, the bytes as the program sends them
//   pdf[:FOLDER]     a PDF per job in the folder (the current one without a name)
//   text:FILE        appended to as UTF-8 text
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/printer.h"

namespace host {

// A destination that cannot be made: what() says why, for the user.
struct BadPrinter : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// paper: "a4", "letter", or empty for the locale's paper (PDF only);
// books: the books the jobs come from, for a PDF's footers and a CUPS text
// job's title (host/job_printer.h).
std::unique_ptr<pc::Printer> make_printer(const std::string& dest, const std::string& paper = "",
                                          const std::string& books = "");

// Where the jobs to dest go, in words for the user: "the file
// /books/LPT1.TXT", "the command 'lp -d office'", "the CUPS queue office",
// "the default CUPS queue", "PDF files in /books", "the text file
// /books/out.txt". A relative file or folder is taken from folder.
std::string destination_words(const std::string& dest, const std::string& folder);

}  // namespace host
