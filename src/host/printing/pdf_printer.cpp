// The PDF destination: each job laid out in pages of an embedded monospace
// font through cairo and fontconfig, loaded late.
#include "host/printing/pdf_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/shared_library.h"
#include "pc/cp437.h"

namespace host {

// The functions of fontconfig the font is found and named with.
#define FONTCONFIG_FUNCTIONS(X)                                                                                 \
  X(FcInit) X(FcNameParse) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch) X(FcFreeTypeQuery)       \
  X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger) X(FcPatternGetString)     \
  X(FcPatternGetInteger) X(FcPatternGetCharSet) X(FcCharSetHasChar)
// The one list of functions makes both the members and the constructor that fills them, so a
// function added to the list is declared and looked up together. Callers reach fontconfig through
// these members, not by linking to it.
struct FontconfigLibrary {
  FONTCONFIG_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit FontconfigLibrary(SharedLibrary& lib) { FONTCONFIG_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

// The functions of cairo the pages are drawn and written with.
#define CAIRO_FUNCTIONS(X)                                                                                       \
  X(cairo_ft_font_face_create_for_pattern) X(cairo_font_face_destroy) X(cairo_pdf_surface_create_for_stream)     \
  X(cairo_pdf_surface_set_metadata) X(cairo_create) X(cairo_destroy) X(cairo_set_font_face) X(cairo_set_font_size) \
  X(cairo_font_extents) X(cairo_text_extents) X(cairo_move_to) X(cairo_show_text) X(cairo_show_page) X(cairo_surface_finish)           \
  X(cairo_surface_status) X(cairo_surface_destroy) X(cairo_status_to_string)
struct CairoLibrary {
  CAIRO_FUNCTIONS(PROPLEX_FUNCTION_SLOT)
  explicit CairoLibrary(SharedLibrary& lib) { CAIRO_FUNCTIONS(PROPLEX_FUNCTION_TAKE) }
};

namespace {

// Tried in this order, and only when fontconfig's own answer is missing or unfit.
const char* const kFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf",
};

// True when the file is a monospace font with every character that can be printed.
bool fit_for_print(const FontconfigLibrary& fc, const char* file) {
  int count = 0;
  FcPattern* font = fc.FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file), 0, nullptr, &count);
  if (font == nullptr) return false;
  int spacing = 0;
  FcCharSet* chars = nullptr;
  // A font that states no spacing fails here just as a proportional one does, because the layout
  // counts on every column being equally wide. The character set belongs to the pattern, so it has
  // to be used before the pattern is destroyed.
  bool fit = fc.FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO &&
             fc.FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch;
  // Code page 437 is checked from the blank up, without 0x7F: 223 characters, stopping at the
  // first one missing.
  for (int code = 0x20; fit && code <= 0xFF; ++code)
    if (code != 0x7F) fit = fc.FcCharSetHasChar(chars, pc::cp437_to_unicode(static_cast<uint8_t>(code)));
  fc.FcPatternDestroy(font);
  return fit;
}

// Fontconfig answers with the nearest font it has, which may be of quite another family, so the
// caller must still put the result through fit_for_print. Empty when fontconfig cannot start or
// names no file.
std::string fontconfig_match(const FontconfigLibrary& fc) {
  if (!fc.FcInit()) return {};
  std::string found;
  FcPattern* want = fc.FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
  // Both substitutions have to be made on the pattern before FcFontMatch, which expects them done.
  fc.FcConfigSubstitute(nullptr, want, FcMatchPattern);
  fc.FcDefaultSubstitute(want);
  FcResult r;
  if (FcPattern* got = fc.FcFontMatch(nullptr, want, &r)) {
    FcChar8* file = nullptr;
    // The string belongs to the matched pattern, so it is copied before that is destroyed.
    if (fc.FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch) found = reinterpret_cast<const char*>(file);
    fc.FcPatternDestroy(got);
  }
  fc.FcPatternDestroy(want);
  return found;
}

const char* slug(pc::PrintJob kind) {
  switch (kind) {
    case pc::PrintJob::kBookkeepingReport: return "bookkeeping-report";
    case pc::PrintJob::kEntriesReport: return "entries-report";
    case pc::PrintJob::kCalculatorTape: return "calculator-tape";
    case pc::PrintJob::kArrearsReport: return "arrears-report";
    case pc::PrintJob::kTaxSummary: return "tax-summary";
    case pc::PrintJob::kOther: break;
  }
  return "print-job";
}

// A unit's name for a file name: its letters in lower case and its digits,
// every run of anything else (blanks, a slash, a dot, code page 437's own
// letters) one "-", none at either end.
std::string safe_name(const std::string& unit) {
  std::string out;
  for (char c : unit) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) out += c;
    else if (u >= 'A' && u <= 'Z') out += static_cast<char>(u - 'A' + 'a');
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  // Runs are already folded into one "-", so taking one off is enough: " Oak 2/B." becomes
  // "oak-2-b-" and then "oak-2-b". A name without letters or digits comes out empty.
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Characters of a UTF-8 text, and its first n characters.
size_t utf8_length(const std::string& s) {
  size_t n = 0;
  // Counts the bytes that start a character; continuation bytes (10xxxxxx) add nothing.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string utf8_prefix(const std::string& s, size_t n) {
  size_t i = 0;
  for (size_t chars = 0; i < s.size(); ++i) {
    // Stops at the first byte of the character after the nth, so no character is split. For "aéb"
    // and n = 2 the loop ends at "b" with i = 3, and the three bytes of "aé" are kept.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return s.substr(0, i);
}

// The file is written in blocks of about this many bytes: cairo hands on
// pieces of a few dozen.
constexpr size_t kWriteBytes = 64 * 1024;

}  // namespace

// The first error sticks, and nothing more is written after it. What is held is dropped even then,
// so a failed job does not pile up data. EIO stands in when errno is 0, as an err of 0 would pass
// for success.
bool PdfPrinter::Sink::flush() {
  if (err == 0 && !held.empty() && !write_all(fd, held)) err = errno ? errno : EIO;
  held.clear();
  return err == 0;
}

namespace {

// Cairo calls this for each piece of the file. A remainder smaller than a block stays in held
// until close_job flushes it, so success here does not yet mean the bytes are on disk.
cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<PdfPrinter::Sink*>(closure);
  if (sink->err != 0) return CAIRO_STATUS_WRITE_ERROR;
  sink->held.append(reinterpret_cast<const char*>(data), length);
  if (sink->held.size() < kWriteBytes || sink->flush()) return CAIRO_STATUS_SUCCESS;
  return CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// The width may be 2 mm off 216 either way. Legal also gets Letter, as there is no longer paper to
// choose; 210 x 297 falls through to A4.
Paper paper_for_mm(int width_mm, int height_mm) {
  // Letter (216 x 279) and Legal (216 x 356) are the sizes of the locales
  // that do not use A4.
  if (width_mm >= 214 && width_mm <= 218 && height_mm >= 277) return kLetter;
  return kA4;
}

Paper locale_paper() {
  // The empty name takes the paper from the user's environment, and a locale object of its own
  // leaves the program's global locale untouched. The numbers must be read before freelocale.
  locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return kA4;
  // The paper sizes are numbers in the place of the text.
  auto number = [&](nl_item item) { return static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(item, loc))); };
  Paper p = paper_for_mm(number(_NL_PAPER_WIDTH), number(_NL_PAPER_HEIGHT));
  freelocale(loc);
  return p;
}

std::optional<Paper> paper_named(const std::string& name) {
  for (const Paper& p : {kA4, kLetter})
    if (strcasecmp(name.c_str(), p.name) == 0) return p;
  return std::nullopt;
}

// A true result with an empty path means that the search was made and found nothing; false means
// that it could not be made. Callers must tell the two apart.
bool find_pdf_font(std::string& path, std::string& why, const std::string& fontconfig_soname) {
  path.clear();
  auto fc = load_library<FontconfigLibrary>(fontconfig_soname, why);
  if (fc == nullptr) return false;
  std::string matched = fontconfig_match(*fc);
  if (!matched.empty() && fit_for_print(*fc, matched.c_str())) {
    path = matched;
    return true;
  }
  for (const char* known : kFontPaths) {
    if (access(known, R_OK) == 0 && fit_for_print(*fc, known)) {
      path = known;
      break;
    }
  }
  return true;
}

bool can_make_pdfs(std::string& font, std::string& why, const PdfLibraries& libraries) {
  if (!find_pdf_font(font, why, libraries.fontconfig)) return false;
  if (font.empty()) {
    why = kNoPdfFont;
    return false;
  }
  // Loaded here only to learn whether it can be; the result is dropped, and a PdfPrinter loads its
  // own at its first job.
  return load_library<CairoLibrary>(libraries.cairo, why) != nullptr;
}

PdfPrinter::PdfPrinter(std::string folder, Paper paper, std::string font_file, PdfLibraries libraries)
    : JobPrinter(Form::kText),
      folder_(std::move(folder)),
      paper_(paper),
      font_file_(std::move(font_file)),
      libraries_(std::move(libraries)) {}

// The last job is ended here and not in the base class, because end_job calls close_job, which is
// gone once this destructor has run. It also has to come before the font is released, since the
// pages are drawn only at the job's end.
PdfPrinter::~PdfPrinter() {
  end_job();
  if (font_ != nullptr) cairo_->cairo_font_face_destroy(font_);
}

bool PdfPrinter::load_font() {
  // What was missing at the first job is not looked for again.
  if (!unready_.empty()) return false;
  std::string why;
  // Cairo is tried only once fontconfig is there, so why keeps the first thing that was missing.
  if (fc_ == nullptr) fc_ = load_library<FontconfigLibrary>(libraries_.fontconfig, why);
  if (fc_ != nullptr && cairo_ == nullptr) cairo_ = load_library<CairoLibrary>(libraries_.cairo, why);
  if (fc_ != nullptr && cairo_ != nullptr && font_file_.empty()) why = "no font to print PDFs with";
  if (!why.empty()) {
    printer_log("printer pdf: " + why);
    // Serves as the reason and as the mark that loading has failed for good: while it is not
    // empty, every later call returns false at once, without another log line.
    unready_ = why;
    return false;
  }
  // File and index name the exact font, so no matching takes place that could choose another.
  FcPattern* pattern = fc_->FcPatternCreate();
  fc_->FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(font_file_.c_str()));
  fc_->FcPatternAddInteger(pattern, FC_INDEX, 0);
  font_ = cairo_->cairo_ft_font_face_create_for_pattern(pattern);
  fc_->FcPatternDestroy(pattern);
  return true;
}

std::string PdfPrinter::file_name(pc::PrintJob kind, const std::tm& when, const std::string& unit) {
  std::string what = slug(kind);
  // Only a bookkeeping report takes the unit into its name; other kinds ignore it. A unit that
  // safe_name leaves empty gives plain "unit-report" and the time.
  if (kind == pc::PrintJob::kBookkeepingReport && !unit.empty()) {
    const std::string name = safe_name(unit);
    what = "unit-report" + (name.empty() ? "" : "-" + name);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%04d-%02d-%02d-%02d%02d%02d.pdf", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                when.tm_hour, when.tm_min, when.tm_sec);
  return what + buf;
}

std::string PdfPrinter::shown_path() const { return path_in(folder_name(folder_fd_), path_); }

// Whole lines between the two margins: (841.89 - 72) / 12 gives 64 on A4, (792 - 72) / 12 gives 60
// on Letter.
int PdfPrinter::lines_per_page() const { return static_cast<int>((paper_.height_pt - 2 * kMarginPt) / kLeadingPt); }

uint8_t PdfPrinter::open_job() {
  // Comes before the file is created, so missing libraries or a missing font leave no empty file
  // behind.
  if (font_ == nullptr && !load_font()) return kPrnNotReady;
  // The time is taken once, so the file's name and the footer agree.
  std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  std::string name = file_name_.empty() ? file_name(kind(), when, unit()) : file_name_;
  heading_ = job_heading(kind(), books(), when);
  // Takes off ".pdf" to make room for a number. The stem is used from n = 2 on, which a job with a
  // given name never reaches.
  std::string stem = name.substr(0, name.size() - 4);
  // Two jobs in one second (two copies) get names of their own; none is
  // overwritten. A job given its name has that one alone.
  for (int n = 1; n < (file_name_.empty() ? 1000 : 2); ++n) {
    const std::string file = n == 1 ? name : stem + "-" + std::to_string(n) + ".pdf";
    path_ = folder_ == "." ? file : folder_ + "/" + file;
    // O_EXCL makes the check for an existing file and its creation one step. Only EEXIST leads on
    // to the next number; any other error would be the same for every name.
    fd_ = ::openat(folder_fd_, path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    // Kept at once, since the calls that build the log line may change errno.
    const int err = errno;
    printer_log("printer pdf '" + shown_path() + "' cannot be made: " + std::strerror(err));
    return kPrnNotReady;
  }
  // The sink must be ready before the surface exists, because cairo may write through it from then
  // on. It is a member, so the pointer stays good until close_job.
  sink_.fd = fd_;
  sink_.err = 0;
  sink_.held.clear();
  surface_ = cairo_->cairo_pdf_surface_create_for_stream(write_to_fd, &sink_, paper_.width_pt, paper_.height_pt);
  cairo_->cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, job_title(kind()).c_str());
  cairo_->cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Proplex");
  cr_ = cairo_->cairo_create(surface_);
  cairo_->cairo_set_font_face(cr_, font_);
  cairo_->cairo_set_font_size(cr_, kFontPt);
  cairo_font_extents_t fe;
  // The extents depend on the font face and size, so both are set first.
  cairo_->cairo_font_extents(cr_, &fe);
  ascent_pt_ = fe.ascent;
  advance_pt_ = fe.max_x_advance;
  // Centres the 80 columns: with an advance of 6 pt they take 480 pt, which leaves about 57.6 pt
  // on each side of A4.
  left_pt_ = (paper_.width_pt - kColumns * fe.max_x_advance) / 2;
  line_.clear();
  line_no_ = 0;
  page_used_ = false;
  pages_.clear();
  page_.clear();
  return 0;
}

// Keeps the page even when nothing is on it, so a form feed on an empty page gives a blank sheet
// that counts in the footer's total.
void PdfPrinter::end_page() {
  pages_.push_back(std::move(page_));
  page_.clear();
  line_no_ = 0;
  page_used_ = false;
}

void PdfPrinter::take_line() {
  // Tested before a line is placed, not after: a page filled to its last line stays open until
  // another line comes, and a form feed right after it does not make an extra blank page.
  if (line_no_ >= lines_per_page()) end_page();
  // A blank line is not stored but still moves line_no_ on, so the lines below it keep their
  // place.
  if (line_.find_first_not_of(' ') != std::string::npos) {
    page_.emplace_back(line_no_, std::move(line_));
    page_used_ = true;
  }
  ++line_no_;
  line_.clear();
}

// Only gathers text in memory, so it cannot fail; errors in writing come out in close_job.
uint8_t PdfPrinter::deliver(std::string_view piece) {
  for (char c : piece) {
    if (c == '\n') take_line();
    else if (c == '\f') end_page();
    else line_ += c;
  }
  return 0;
}

// Drawing waits until the job's end because each footer states the total number of pages.
void PdfPrinter::draw_pages() {
  const std::string total = std::to_string(pages_.size());
  const double right_pt = left_pt_ + kColumns * advance_pt_;
  const double footer_y = paper_.height_pt - kMarginPt / 2;
  for (size_t i = 0; i < pages_.size(); ++i) {
    // Set again for each page, as the footer of the page before left the smaller size in force.
    cairo_->cairo_set_font_size(cr_, kFontPt);
    for (const auto& [no, text] : pages_[i]) {
      cairo_->cairo_move_to(cr_, left_pt_, kMarginPt + no * kLeadingPt + ascent_pt_);
      cairo_->cairo_show_text(cr_, text.c_str());
    }
    // The footer: the job on the left, the page on the right, under the columns.
    const std::string page = "page " + std::to_string(i + 1) + " of " + total;
    cairo_->cairo_set_font_size(cr_, kFooterPt);
    cairo_text_extents_t te;
    cairo_->cairo_text_extents(cr_, page.c_str(), &te);
    // Long books' names are cut so that the two never meet.
    const double room_pt = right_pt - left_pt_ - te.x_advance - 2 * advance_pt_;
    std::string heading = heading_;
    // Characters of the heading that fit at the footer's size. With an advance of 6 pt each takes
    // 4.2 pt; beside "page 1 of 3" (46.2 pt) and a gap of two columns, 421.8 pt are left, which is
    // room for 100.
    const size_t fits = static_cast<size_t>(room_pt / (advance_pt_ * kFooterPt / kFontPt));
    // The dots count towards the limit: with room for 100, a longer heading keeps 97 characters
    // and "...". The test against 3 keeps the unsigned subtraction from wrapping.
    if (utf8_length(heading) > fits) heading = utf8_prefix(heading, fits > 3 ? fits - 3 : 0) + "...";
    cairo_->cairo_move_to(cr_, left_pt_, footer_y);
    cairo_->cairo_show_text(cr_, heading.c_str());
    cairo_->cairo_move_to(cr_, right_pt - te.x_advance, footer_y);
    cairo_->cairo_show_text(cr_, page.c_str());
    cairo_->cairo_show_page(cr_);
  }
}

// The failed status goes unused: neither begin_output nor deliver reports an error in this class,
// so whatever goes wrong after opening is found here.
uint8_t PdfPrinter::close_job(bool shown, uint8_t) {
  // Takes in a last line that came without a newline, before the last page is judged.
  if (!line_.empty()) take_line();
  // Without this test, blank lines after the last form feed would add an empty page.
  if (page_used_) end_page();
  draw_pages();
  cairo_->cairo_destroy(cr_);
  // Finishing makes cairo write the rest of the file into the sink, so it must come before the
  // flush below. The status is read after it, to include errors from that writing, and before the
  // surface is released.
  cairo_->cairo_surface_finish(surface_);
  cairo_status_t cs = cairo_->cairo_surface_status(surface_);
  cairo_->cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  sink_.flush();
  int err = sink_.err;
  // Closing can report a write that failed late; an earlier error is kept, as it is nearer the
  // cause.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  uint8_t st = 0;
  // The system's error is preferred to cairo's status, which after a failed write says only that
  // writing failed.
  if (err != 0 || cs != CAIRO_STATUS_SUCCESS) {
    printer_log("printer pdf '" + shown_path() + "' cannot be written: " +
                (err ? std::strerror(err) : cairo_->cairo_status_to_string(cs)));
    st = err ? write_error_status(err) : kPrnWriteError;
  }
  // A job that printed nothing, or a file that could not be made whole, is not left behind.
  const bool no_pages = pages_.empty();
  pages_.clear();
  // The file was created when the job opened, so a job of nothing but the printer test's blanks
  // has one to remove too. The descriptor is already closed by now, and path_ is taken from the
  // same folder as at opening.
  if (!shown || no_pages || st != 0) ::unlinkat(folder_fd_, path_.c_str(), 0);
  return st;
}

}  // namespace host
