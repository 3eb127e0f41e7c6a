// The printer as PDF files: each job (one report copy, one entries report,
// one calculator tape) becomes a PDF of its own in a folder, named by what
// it is and when it was printed ("bookkeeping-report-2024-03-31-142530.pdf";
// one unit's report by the unit too: "unit-report-oak-2-2024-03-31-142530.pdf").
// A page ends at each form feed and when it is full; the text is set in an
// embedded monospace font that has every code page 437 character, 80
// columns to the line, on A4 or Letter. Below the 80 columns, in the bottom
// margin, each page has a footer: the job's name, the books, when it was
// printed and "page N of M". cairo and fontconfig are loaded
// when they are first needed (the font is looked for when the destination
// is named, the pages drawn at the first job); where they cannot be, every
// job fails as for a folder that cannot be written, with the reason logged.
#pragma once
#include <fcntl.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/printing/job_printer.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace host {

struct Paper {
  const char* name;
  double width_pt, height_pt;
};
inline constexpr Paper kA4{"a4", 595.276, 841.89};
inline constexpr Paper kLetter{"letter", 612, 792};

// The paper of a size in millimetres (the locale's LC_PAPER): Letter for
// the North American sizes, A4 for everything else.
Paper paper_for_mm(int width_mm, int height_mm);
// The paper of the user's locale.
Paper locale_paper();
// A paper by name ("a4", "letter", any case); nothing for another name.
std::optional<Paper> paper_named(const std::string& name);

// The libraries PDFs are made with, by soname.
struct PdfLibraries {
  std::string cairo = "libcairo.so.2";
  std::string fontconfig = "libfontconfig.so.1";
};

// Looks for the font file for PDFs: DejaVu Sans Mono through fontconfig,
// else in the usual places; into path, empty when there is none with every
// character printed. False, with why, when fontconfig cannot be loaded to
// look with.
bool find_pdf_font(std::string& path, std::string& why,
                   const std::string& fontconfig_soname = PdfLibraries().fontconfig);

// Why no PDF can be made where fontconfig finds no font fit to print with.
inline constexpr const char* kNoPdfFont =
    "no font to print PDFs with: DejaVu Sans Mono is needed (the Debian package fonts-dejavu-core)";

// True when PDFs can be made here: the libraries load and the font is
// found (into font). False, with why (kNoPdfFont where there is no font),
// when they cannot.
bool can_make_pdfs(std::string& font, std::string& why, const PdfLibraries& libraries = {});

struct CairoLibrary;
struct FontconfigLibrary;

class PdfPrinter final : public JobPrinter {
 public:
  static constexpr double kFontPt = 10, kLeadingPt = 12, kMarginPt = 36;
  static constexpr double kFooterPt = 7;  // the footer's font, its baseline half a margin from the edge
  static constexpr int kColumns = 80;

  PdfPrinter(std::string folder, Paper paper, std::string font_file, PdfLibraries libraries = {});
  ~PdfPrinter() override;

  // A folder that is not absolute is taken from the folder open at fd (the
  // books'); the descriptor stays the caller's, open as long as this printer.
  void set_folder(int fd) { folder_fd_ = fd; }
  // Each job goes to the file of this name in the folder, made new (a file
  // there already fails the job), instead of a name of its kind and time.
  void set_file_name(std::string name) { file_name_ = std::move(name); }

  // The file name of a job of that kind begun at that local time, before
  // any "-2"; of one unit's report (unit as stored), with the unit's name
  // in letters and digits that any file system takes.
  static std::string file_name(pc::PrintJob kind, const std::tm& when, const std::string& unit = "");
  int lines_per_page() const;

  // What cairo writes a job's file through: its small pieces gathered and
  // written a block at a time, and the first write that failed.
  struct Sink {
    int fd = -1;
    int err = 0;
    std::string held;
    // Writes what is held; false once a write has failed.
    bool flush();
  };

 private:
  uint8_t open_job() override;
  uint8_t deliver(std::string_view piece) override;
  uint8_t close_job(bool shown, uint8_t failed) override;
  // Loads the libraries and the font at the first job; false when they
  // cannot be had (logged once: the printer test asks again and again).
  bool load_font();
  void take_line();
  void end_page();
  // Draws the pages taken, each with its footer, once their number is known.
  void draw_pages();
  // The job's file by its whole path, for a failure's line.
  std::string shown_path() const;

  std::string folder_;
  int folder_fd_ = AT_FDCWD;  // where a relative folder is taken from
  std::string file_name_;     // every job's file; empty: named by kind and time
  Paper paper_;
  std::string font_file_;
  PdfLibraries libraries_;
  std::unique_ptr<const FontconfigLibrary> fc_;
  std::unique_ptr<const CairoLibrary> cairo_;
  std::string unready_;  // why the libraries or the font could not be had, as logged
  cairo_font_face_t* font_ = nullptr;

  // The job under way.
  int fd_ = -1;
  Sink sink_;
  std::string path_;  // the job's file, from folder_fd_
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string line_;     // UTF-8 of the line being received
  int line_no_ = 0;      // lines already on the page
  bool page_used_ = false;  // something shows on the page being taken
  // The pages of the job: each a list of lines that show, by line number.
  std::vector<std::vector<std::pair<int, std::string>>> pages_;
  std::vector<std::pair<int, std::string>> page_;
  std::string heading_;  // the footer's text before the page number
  double left_pt_ = 0, ascent_pt_ = 0, advance_pt_ = 0;
};

}  // namespace host
