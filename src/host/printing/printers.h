// The printer destination the user names (--printer), made from its text:
//   FILE             appended to as the PC's printer would print (the default LPT1.TXT)
//   |COMMAND         each job piped to a shell command
//   -                standard output, as a printer file would get the bytes (the command line only)
//   cups[:QUEUE]     a CUPS queue (the default queue without a name), as text
//   cups-raw[:QUEUE] a CUPS queue, the bytes as the program sends them
//   pdf[:FOLDER]     a PDF per job in the folder (the books' without a name)
//   text:FILE        appended to as UTF-8 text
#pragma once
#include <fcntl.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "pc/printer.h"

namespace host {

// A destination that cannot be made: what() says why, for the user.
struct BadPrinter : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The destination that is standard output.
inline constexpr const char* kStandardOutput = "-";

// What a destination's text names: its kind, and what follows the kind
// (the file, command, queue or folder).
struct DestinationText {
  enum Kind { kFile, kCommand, kStandardOutput, kCups, kCupsRaw, kPdf, kText } kind = kFile;
  std::string rest;     // empty where the text names none
  bool colon = false;   // the kind was followed by ":" ("cups:", not "cups")
};
DestinationText parse_destination(const std::string& dest);

// Checks dest (host/printing/printer_check.h), then makes it. paper: "a4",
// "letter", or empty for the locale's paper (PDF only); books: the books
// the jobs come from, for a PDF's footers and a CUPS text job's title
// (host/printing/job_printer.h); folder: the books' folder, open, where a file or
// folder named without a path lands (the default LPT1.TXT, "pdf") and a
// command starts; it is to stay open as long as the printer.
std::unique_ptr<pc::Printer> make_printer(const std::string& dest, const std::string& paper = "",
                                          const std::string& books = "", int folder = AT_FDCWD);

// Where the jobs to dest go, in words for the user: "the file
// /books/LPT1.TXT", "the command 'lp -d office'", "the CUPS queue office",
// "the default CUPS queue", "PDF files in /books", "the text file
// /books/out.txt", "standard output". A relative file or folder is taken
// from folder.
std::string destination_words(const std::string& dest, const std::string& folder);

}  // namespace host
