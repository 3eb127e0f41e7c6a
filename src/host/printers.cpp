// The --printer text turned into its destination.
#include "host/printers.h"

#include <string_view>

#include "host/cups_printer.h"
#include "host/pdf_printer.h"
#include "host/printer_dest.h"
#include "host/text_printer.h"

namespace host {
namespace {

// True when dest is the word, alone or followed by ":" and the rest (in rest).
bool kind_is(std::string_view dest, std::string_view word, std::string& rest) {
  // The word must end the text or be followed by ":", so "cups-raw" is not taken for "cups", nor a
  // file called "text.txt" for "text". rest is written on a match and left alone otherwise; "cups"
  // and "cups:" both leave it empty.
  if (dest.substr(0, word.size()) != word) return false;
  if (dest.size() == word.size()) {
    rest.clear();
    return true;
  }
  if (dest[word.size()] != ':') return false;
  rest = dest.substr(word.size() + 1);
  return true;
}

// The destination the text names, without its books.
std::unique_ptr<pc::Printer> make_destination(const std::string& dest, const std::string& paper);

}  // namespace

std::unique_ptr<pc::Printer> make_printer(const std::string& dest, const std::string& paper, const std::string& books,
                                          int folder) {
  std::unique_ptr<pc::Printer> p = make_destination(dest, paper);
  // Each cast gives null for a printer of another type, so a setting reaches the types that take
  // it and is dropped for the rest. p itself is not null: make_destination returns a printer or
  // throws BadPrinter, which passes on to the caller.
  if (auto* job = dynamic_cast<JobPrinter*>(p.get())) job->set_books(books);
  if (auto* file = dynamic_cast<DestinationPrinter*>(p.get())) file->set_folder(folder);
  if (auto* pdf = dynamic_cast<PdfPrinter*>(p.get())) pdf->set_folder(folder);
  return p;
}

namespace {

std::unique_ptr<pc::Printer> make_destination(const std::string& dest, const std::string& paper) {
  std::string rest;
  // Checked before the kind is known, so a bad paper name is refused even for a plain file. The
  // PDF branch relies on this when it dereferences paper_named(paper).
  if (!paper.empty() && !paper_named(paper)) throw BadPrinter("unknown paper size '" + paper + "' (a4 or letter)");
  if (dest.empty()) throw BadPrinter("the printer destination is empty");
  // The text goes on whole, since DestinationPrinter looks for the leading '|' itself and takes it
  // off.
  if (dest[0] == '|') return std::make_unique<DestinationPrinter>(dest);
  if (kind_is(dest, "cups-raw", rest)) return std::make_unique<CupsPrinter>(rest, JobPrinter::Form::kRaw);
  if (kind_is(dest, "cups", rest)) return std::make_unique<CupsPrinter>(rest, JobPrinter::Form::kText);
  if (kind_is(dest, "text", rest)) {
    if (rest.empty()) throw BadPrinter("text: needs the name of a file, as in text:report.txt");
    return std::make_unique<TextPrinter>(rest);
  }
  if (kind_is(dest, "pdf", rest)) {
    std::string font, unloaded;
    // Without fontconfig no font can be looked for; each job then fails and says why.
    if (find_pdf_font(font, unloaded) && font.empty())
      throw BadPrinter(
          "no font to print PDFs with: DejaVu Sans Mono is needed (the Debian package fonts-dejavu-core)");
    return std::make_unique<PdfPrinter>(rest.empty() ? "." : rest, paper.empty() ? locale_paper() : *paper_named(paper),
                                        font);
  }
  // Text that matched no kind is a file name. A file really called "pdf" has to be written another
  // way, such as ./pdf.
  return std::make_unique<DestinationPrinter>(dest);
}

}  // namespace

// Names the same kinds as make_destination but makes and checks nothing, so it throws no
// BadPrinter.
std::string destination_words(const std::string& dest, const std::string& folder) {
  auto path = [&folder](const std::string& p) {
    // With folder "/books", "out.txt" becomes "/books/out.txt" and "/tmp/a" stays as it is. "pdf"
    // and "pdf:." both give "/books", where joining would give "/books/." for the second.
    if (p.empty() || p == ".") return folder;
    return p[0] == '/' || folder.empty() ? p : folder + "/" + p;
  };
  std::string rest;
  if (!dest.empty() && dest[0] == '|') return "the command '" + dest.substr(1) + "'";
  for (const char* kind : {"cups-raw", "cups"}) {
    if (kind_is(dest, kind, rest)) {
      std::string raw = std::string(kind) == "cups-raw" ? " (raw)" : "";
      return rest.empty() ? "the default CUPS queue" + raw : "the CUPS queue " + rest + raw;
    }
  }
  if (kind_is(dest, "pdf", rest)) return "PDF files in " + path(rest);
  if (kind_is(dest, "text", rest)) return "the text file " + path(rest);
  return "the file " + path(dest);
}

}  // namespace host
