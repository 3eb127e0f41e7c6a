// The --printer text turned into its destination.
#include "host/printing/printers.h"

#include <string_view>

#include "host/printing/cups_printer.h"
#include "host/printing/pdf_printer.h"
#include "host/printing/printer_check.h"
#include "host/printing/printer_dest.h"
#include "host/printing/printer_io.h"
#include "host/printing/text_printer.h"

namespace host {
namespace {

// True when dest is the word, alone or followed by ":" and the rest.
bool kind_is(std::string_view dest, std::string_view word, DestinationText& out) {
  // A longer name that merely begins with the word is refused: in "cupsfile" an "f" follows
  // "cups", so it ends up as a file. out is changed only when a colon follows the word.
  if (dest.substr(0, word.size()) != word) return false;
  if (dest.size() == word.size()) return true;
  if (dest[word.size()] != ':') return false;
  out.colon = true;
  out.rest = dest.substr(word.size() + 1);
  return true;
}

// The destination the text names, without its books.
std::unique_ptr<pc::Printer> make_destination(const std::string& dest, const std::string& paper) {
  const DestinationText d = parse_destination(dest);
  switch (d.kind) {
    case DestinationText::kCups: return std::make_unique<CupsPrinter>(d.rest, JobPrinter::Form::kText);
    case DestinationText::kCupsRaw: return std::make_unique<CupsPrinter>(d.rest, JobPrinter::Form::kRaw);
    case DestinationText::kText: return std::make_unique<TextPrinter>(d.rest);
    case DestinationText::kPdf: {
      std::string font, unloaded;
      // Without fontconfig no font can be looked for; each job then fails and says why.
      if (find_pdf_font(font, unloaded) && font.empty()) throw BadPrinter(kNoPdfFont);
      // paper_named is dereferenced unchecked: make_printer has already refused a paper name it
      // does not know, and an empty one takes the locale's paper instead.
      return std::make_unique<PdfPrinter>(d.rest.empty() ? "." : d.rest,
                                          paper.empty() ? locale_paper() : *paper_named(paper), font);
    }
    case DestinationText::kFile:
    case DestinationText::kCommand:
    case DestinationText::kStandardOutput: break;
  }
  // These three get the whole text, not d.rest, because DestinationPrinter itself tells a command
  // by its "|" and standard output by "-".
  return std::make_unique<DestinationPrinter>(dest);
}

}  // namespace

DestinationText parse_destination(const std::string& dest) {
  DestinationText d;
  // Only the bare "-" counts; a file of that name can be given as "./-".
  if (dest == kStandardOutput) {
    d.kind = DestinationText::kStandardOutput;
    return d;
  }
  if (!dest.empty() && dest[0] == '|') {
    d.kind = DestinationText::kCommand;
    d.rest = dest.substr(1);
    return d;
  }
  const struct {
    const char* word;
    DestinationText::Kind kind;
  } kinds[] = {{"cups-raw", DestinationText::kCupsRaw},
               {"cups", DestinationText::kCups},
               {"text", DestinationText::kText},
               {"pdf", DestinationText::kPdf}};
  for (const auto& k : kinds) {
    // The order of the table does not matter, as a word must be followed by ":" or the end:
    // "cups-raw:laser" fails on "cups" at its "-". "cups:office" leaves rest "office" and colon
    // true, while plain "cups" leaves rest empty and colon false.
    if (kind_is(dest, k.word, d)) {
      d.kind = k.kind;
      return d;
    }
  }
  // Whatever matched no kind is a file name, taken whole; kind still has its default, kFile.
  d.rest = dest;
  return d;
}

std::unique_ptr<pc::Printer> make_printer(const std::string& dest, const std::string& paper, const std::string& books,
                                          int folder) {
  // A wrong paper is refused for every kind of destination, though only a PDF uses it. It must
  // come before make_destination, which relies on the name being known.
  if (!paper.empty() && !paper_named(paper)) throw BadPrinter("unknown paper size '" + paper + "' (a4 or letter)");
  std::string error;
  if (!check_printer(dest, folder, error)) throw BadPrinter(error);
  std::unique_ptr<pc::Printer> p = make_destination(dest, paper);
  // Separate tests, not a chain of else, so that one printer can get both the books and the
  // folder. They come before the printer is handed out, so no byte is sent without them.
  if (auto* job = dynamic_cast<JobPrinter*>(p.get())) job->set_books(books);
  if (auto* file = dynamic_cast<DestinationPrinter*>(p.get())) file->set_folder(folder);
  if (auto* pdf = dynamic_cast<PdfPrinter*>(p.get())) pdf->set_folder(folder);
  if (auto* text = dynamic_cast<TextPrinter*>(p.get())) text->set_folder(folder);
  return p;
}

// Uses the same parse as make_printer, so the words agree with where the jobs go, but checks
// nothing: a destination that could not be made gets its words too.
std::string destination_words(const std::string& dest, const std::string& folder) {
  const DestinationText d = parse_destination(dest);
  const std::string raw = d.kind == DestinationText::kCupsRaw ? " (raw)" : "";
  switch (d.kind) {
    case DestinationText::kCommand: return "the command '" + d.rest + "'";
    case DestinationText::kStandardOutput: return "standard output";
    case DestinationText::kCups:
    case DestinationText::kCupsRaw: return d.rest.empty() ? "the default CUPS queue" + raw : "the CUPS queue " + d.rest + raw;
    // With folder "/srv/books", "pdf" gives "PDF files in /srv/books" and "pdf:prints" gives "PDF
    // files in /srv/books/prints"; an absolute folder is left as it is.
    case DestinationText::kPdf: return "PDF files in " + path_in(folder, d.rest.empty() ? "." : d.rest);
    case DestinationText::kText: return "the text file " + path_in(folder, d.rest);
    case DestinationText::kFile: break;
  }
  return "the file " + path_in(folder, d.rest);
}

}  // namespace host
