// The printer destination checked at start, before anything is printed, so
// that one that cannot take a job is refused with its reason at once and
// not found out at the first print. Nothing is printed and nothing is
// opened for a job; a PDF folder that is not there is made.
#pragma once
#include <fcntl.h>

#include <string>

namespace host {

// Who prints: a report from the command line, or the screen, whose
// terminal is standard output.
enum class PrintingFrom { kCommandLine, kScreen };

// Checks dest (host/printing/printers.h) as far as it can be without printing:
//   FILE, text:FILE  the file may be written where it is there, else its
//                    folder is there and may be written (a printer file
//                    named without a folder, the default beside the books,
//                    is not refused where the books' folder may not be
//                    written: books that may only be read open to be looked
//                    at, and its jobs fail as they come);
//   |COMMAND         the program it starts is found: its first word, on PATH
//                    (an empty part of PATH is the folder), or as a path from
//                    the folder where it holds a "/"; a command whose first
//                    word the shell makes something else of (a quote, an
//                    expansion, an assignment, a redirection, a keyword, a
//                    builtin of the shell, a function) is left to the shell;
//   cups[:QUEUE]     the queue's name is one a CUPS server can hold; the
//                    server is not asked (a server that is down is a printer
//                    error at the first job);
//   pdf[:FOLDER]     the folder, made where it is missing with every folder
//                    above it that is missing, as mkdir -p makes them but for
//                    the user alone (0700), may be written;
//   -                standard output is open to be written; for the screen,
//                    refused.
// A relative name is taken from the folder open at folder (the books').
// False, with one line for the user in error ("cannot print to PDF files in
// /a/b/c: the folder /a/b cannot be made: Permission denied").
bool check_printer(const std::string& dest, int folder, std::string& error,
                   PrintingFrom from = PrintingFrom::kCommandLine);

// The program a shell command starts, as check_printer looks for it: the
// command's first word where the shell runs it as a program found by its
// name; empty where the shell makes something else of it.
std::string command_program(const std::string& command);

}  // namespace host
