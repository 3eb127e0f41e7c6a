// The command line, read with getopt_long from a table of the options:
// long options with their value after "=" or as the next argument, short
// forms for the common ones, the rules of which go together, and one line
// for anything it cannot take. A new option is an entry in the table (and
// its line in the help beside it).
#include "host/options.h"

#include <getopt.h>

#include <cstring>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/printing/printers.h"

namespace host {

// Its lines name the options of the table below (a test holds each to it);
// the order is the reader's, not the table's.
const char* const kHelpText =
    "Usage: proplex [OPTION]...  (-h, --help: this text; -V, --version: the version)\n"
    "Bookkeeping for rental units: the books are RENT.XD and PXMAXREC.XD in\n"
    "the data folder (--data, else PROPLEX_DATA, else the current folder).\n"
    "  -d, --data DIR       keep and find the data files in DIR\n"
    "  -p, --printer DEST   where printed output goes (default LPT1.TXT in the\n"
    "                       data folder): FILE to append to, '|COMMAND' to pipe\n"
    "                       each job to, cups[:QUEUE], cups-raw[:QUEUE],\n"
    "                       pdf[:FOLDER] (--paper a4 or letter) or text:FILE\n"
    "      --mono           monochrome; --no-center: top left; --sound auto|bell|off\n"
    "      --demo DIR       make sample books in DIR (if it has none), run there\n"
    "      --print REPORT   print bookkeeping, entries, unit:NAME (--copies N),\n"
    "                       arrears (--through MONTH) or tax-summary, and exit\n"
    "      --export FORM    csv, arrears or tax-summary as CSV (-o, --output FILE);\n"
    "                       both take several --data; --each: each folder's first\n"
    "      --year YEAR      the books of the closed year YEAR, read-only\n"
    "      --close-year YEAR  keep books and reports in DIR/YEAR (--no-paper: books\n"
    "                       only), set all but monthly rents to 0 (--yes: no asking)\n"
    "      --repair         count RENT.XD's units into a damaged PXMAXREC.XD\n"
    "      --import csv FILE  check what --export csv wrote, --apply to bring it in\n"
    "Keys: arrows, Enter and Esc; F2 at a unit name to find lists the units.\n"
    "PROPLEX_PRINTER is the default --printer; NO_COLOR (not empty) is --mono.\n"
    "Exit status: 0 done, 1 a failure, 2 a bad option or folder, 3 books open in\n"
    "another copy, 4 a journal it leaves alone, 128+N signal N. See proplex(1).\n";

namespace {

// ~ and ~/... are the home folder; a relative path starts at cwd.
std::string path_of(const std::string& p, const Environment& env) {
  std::string s = p;
  // substr(1) keeps the slash: with home /home/u, "~/books" becomes "/home/u/books". "~ann/books"
  // is not expanded and counts as a relative path.
  if (s == "~" || s.rfind("~/", 0) == 0) s = env.home + s.substr(1);
  // An empty path stays empty. Nothing is normalised: "../x" from /a becomes "/a/../x".
  if (!s.empty() && s[0] != '/' && !env.cwd.empty()) s = env.cwd + "/" + s;
  return s;
}

// A printer destination with its file or folder made a path; a command and
// a print queue stay as given.
std::string printer_of(const std::string& dest, const Environment& env) {
  if (dest.empty() || dest[0] == '|' || dest == kStandardOutput) return dest;
  if (dest == "cups" || dest.rfind("cups:", 0) == 0 || dest == "cups-raw" || dest.rfind("cups-raw:", 0) == 0 ||
      dest == "pdf") {
    return dest;
  }
  for (const char* scheme : {"pdf:", "text:"}) {
    size_t n = std::strlen(scheme);
    if (dest.rfind(scheme, 0) == 0) return dest.size() == n ? dest : scheme + path_of(dest.substr(n), env);
  }
  return path_of(dest, env);
}

// '|' with nothing, or only blanks, after it.
bool no_command(const std::string& dest) {
  // For "|" alone the search starts at the end of the string and finds nothing, so it counts as no
  // command.
  return !dest.empty() && dest[0] == '|' && dest.find_first_not_of(" \t", 1) == std::string::npos;
}

// ---- What each option's value may be, and where it is kept ----

// A pipe to nothing would take every job and print none.
bool a_destination(const std::string& v) { return !no_command(v); }
bool a_sound(const std::string& v) { return v == "auto" || v == "bell" || v == "off"; }
bool a_paper(const std::string& v) { return v == "a4" || v == "letter"; }
bool a_format(const std::string& v) { return v == "csv" || v == "arrears" || v == "tax-summary"; }
// The import reads back what the export's csv wrote, and nothing else.
bool an_import_format(const std::string& v) { return v == "csv"; }
bool a_report(const std::string& v) {
  return v == "bookkeeping" || v == "entries" || (v.rfind("unit:", 0) == 0 && v.size() > 5) || v == "arrears" ||
         v == "tax-summary";
}
bool a_count_of_copies(const std::string& v) {
  if (v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(v);
  return n >= 1 && n <= 32767;
}

template <bool Options::*flag>
void set(const std::string&, const Environment&, Options& o) {
  o.*flag = true;
}
template <std::string Options::*field>
void text(const std::string& v, const Environment&, Options& o) {
  o.*field = v;
}
template <std::string Options::*field>
void path(const std::string& v, const Environment& env, Options& o) {
  o.*field = path_of(v, env);
}
void printer(const std::string& v, const Environment& env, Options& o) { o.printer = printer_of(v, env); }
void copies(const std::string& v, const Environment&, Options& o) { o.copies = std::stoi(v); }
// Each --data in turn: the last is the folder of the screen, all of them
// the books that --print and --export read.
void data(const std::string& v, const Environment& env, Options& o) {
  o.data_dir = path_of(v, env);
  o.data_named_by = "--data";
  o.data_dirs.push_back(o.data_dir);
  o.data_dirs_typed.push_back(v);
}

using Rule = OptionEntry::Rule;
constexpr const char* kAnyValue = nullptr;
constexpr const char* kNoValue = nullptr;

const std::vector<OptionEntry> kOptions = {
    // name, letter, its value, what fits and what is said otherwise, where it is kept, the command it asks for, its rules
    {"printer", 'p', "a destination such as LPT1.TXT, '|lp' or cups", a_destination, "needs a command after '|'",
     printer, Action::kRun, {}},
    {"mono", 0, kNoValue, nullptr, nullptr, set<&Options::mono>, Action::kRun, {}},
    {"sound", 0, "a mode: auto, bell or off", a_sound, "takes auto, bell or off, not '%s'", text<&Options::sound>,
     Action::kRun, {}},
    {"no-center", 0, kNoValue, nullptr, nullptr, set<&Options::no_center>, Action::kRun, {}},
    {"paper", 0, "a paper size: a4 or letter", a_paper, "takes a4 or letter, not '%s'", text<&Options::paper>,
     Action::kRun, {}},
    {"demo", 0, "a folder", nullptr, kAnyValue, path<&Options::demo_dir>, Action::kDemo,
     {Rule{Rule::kRefusedWith, "data", "options '--demo' and '--data' each name the folder; give one"}}},
    {"export", 0, "a format: csv, arrears or tax-summary", a_format, "takes csv, arrears or tax-summary, not '%s'",
     text<&Options::export_format>, Action::kExport,
     {Rule{Rule::kRefusedWith, "demo", "option '--export' does not go with '--demo'"}}},
    {"output", 'o', "a file", nullptr, kAnyValue, path<&Options::output>, Action::kRun,
     {Rule{Rule::kNeeds, "export", "option '--output' goes with '--export'"}}},
    {"print", 0, "a report: bookkeeping, entries, unit:NAME, arrears or tax-summary", a_report,
     "takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not '%s'", text<&Options::print_report>,
     Action::kPrint,
     {Rule{Rule::kRefusedWith, "export", "options '--print' and '--export' each make the program exit; give one"},
      Rule{Rule::kRefusedWith, "demo", "option '--print' does not go with '--demo'"}}},
    {"copies", 0, "a number of copies", a_count_of_copies, "takes a number from 1 to 32767, not '%s'", copies,
     Action::kRun,
     {Rule{Rule::kNeeds, "print", "option '--copies' goes with '--print'"},
      Rule{Rule::kRefusedWith, "print=entries print=arrears print=tax-summary",
           "option '--copies' goes with the bookkeeping and unit reports"}}},
    // The month is read by the arrears, which know the months' names.
    {"through", 0, "a month: 1 to 12 or JAN to DEC", nullptr, kAnyValue, text<&Options::through>, Action::kRun,
     {Rule{Rule::kNeeds, "print=arrears export=arrears",
           "option '--through' goes with '--print arrears' and '--export arrears'"}}},
    // Of one folder its own report would be the sum printed twice.
    {"each", 0, kNoValue, nullptr, nullptr, set<&Options::each>, Action::kRun,
     {Rule{Rule::kNeeds, "print=bookkeeping print=tax-summary",
           "option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      Rule{Rule::kNeedsSeveral, "data", "option '--each' needs two '--data' or more: each one's report, then their sum"}}},
    {"close-year", 0, "a year such as 2026", is_year, "takes a year such as 2026, not '%s'",
     text<&Options::close_year>, Action::kCloseYear,
     {Rule{Rule::kRefusedWith, "print export demo year",
           "option '--close-year' goes with '--data', '--yes', '--no-paper' and nothing else"}}},
    {"yes", 0, kNoValue, nullptr, nullptr, set<&Options::yes>, Action::kRun,
     {Rule{Rule::kNeeds, "close-year", "option '--yes' goes with '--close-year'"}}},
    {"no-paper", 0, kNoValue, nullptr, nullptr, set<&Options::no_paper>, Action::kRun,
     {Rule{Rule::kNeeds, "close-year", "option '--no-paper' goes with '--close-year'"}}},
    {"year", 0, "a year such as 2026", is_year, "takes a year such as 2026, not '%s'", text<&Options::year>,
     Action::kRun, {Rule{Rule::kRefusedWith, "demo", "option '--year' does not go with '--demo'"}}},
    {"data", 'd', "a folder", nullptr, kAnyValue, data, Action::kRun,
     {Rule{Rule::kOnceUnless, "print export",
           "option '--data' is given more than once; only '--print' and '--export' take several"}}},
    {"repair", 0, kNoValue, nullptr, nullptr, set<&Options::repair>, Action::kRepair,
     {Rule{Rule::kRefusedWith, "close-year print export demo year", "option '--repair' goes with '--data' and nothing else"}}},
    {"import", 0, "a format: csv", an_import_format, "takes csv, not '%s'", text<&Options::import_format>, Action::kImport,
     {Rule{Rule::kRefusedWith, "close-year print export demo year repair",
           "option '--import' goes with '--data', '--apply' and nothing else"}}},
    {"apply", 0, kNoValue, nullptr, nullptr, set<&Options::apply>, Action::kRun,
     {Rule{Rule::kNeeds, "import", "option '--apply' goes with '--import csv FILE'"}}},
    {"help", 'h', kNoValue, nullptr, nullptr, nullptr, Action::kHelp, {}},
    {"version", 'V', kNoValue, nullptr, nullptr, nullptr, Action::kVersion, {}},
};

// getopt_long's value for the option at index i of the table: its letter,
// or a number past every character.
int code_of(size_t i) { return kOptions[i].letter ? kOptions[i].letter : 256 + static_cast<int>(i); }

const OptionEntry* entry_of(int code) {
  for (size_t i = 0; i < kOptions.size(); ++i)
    if (code_of(i) == code) return &kOptions[i];
  return nullptr;
}

std::string long_name(int code) {
  const OptionEntry* entry = entry_of(code);
  return entry ? std::string("--") + entry->name : "?";
}

// The option as the user wrote it, without any "=value".
std::string as_typed(const char* arg) {
  std::string s = arg;
  // "--sond=bell" is cut to "--sond"; a short option with its value attached, "-dbooks", is cut to
  // "-d" below.
  if (s.rfind("--", 0) == 0) {
    size_t eq = s.find('=');
    if (eq != std::string::npos) s.resize(eq);
  } else if (s.size() > 2) {
    s.resize(2);
  }
  return s;
}

// Starts from a fresh Parsed, so the options gathered before the error are not passed on.
Parsed error(std::string line) {
  Parsed p;
  p.action = Action::kError;
  p.error = "proplex: " + std::move(line);
  return p;
}

// getopt_long's two arrays, made from the table.
struct GetoptArrays {
  std::string letters = ":";  // ':' first: a missing value is told apart from an unknown option
  std::vector<option> longs;
};

GetoptArrays getopt_arrays() {
  GetoptArrays a;
  for (size_t i = 0; i < kOptions.size(); ++i) {
    const OptionEntry& entry = kOptions[i];
    if (entry.letter) a.letters += std::string(1, entry.letter) + (entry.value ? ":" : "");
    a.longs.push_back({entry.name, entry.value ? required_argument : no_argument, nullptr, code_of(i)});
  }
  a.longs.push_back({nullptr, 0, nullptr, 0});
  return a;
}

// What the command line gave of each option of the table: how often, and the last value.
struct Given {
  std::vector<int> times = std::vector<int>(kOptions.size(), 0);
  std::vector<std::string> values = std::vector<std::string>(kOptions.size());

  // name, or name=value: given (with that value).
  bool has(std::string_view name) const {
    const size_t eq = name.find('=');
    const std::string_view option = name.substr(0, eq);
    for (size_t i = 0; i < kOptions.size(); ++i) {
      if (kOptions[i].name != option) continue;
      return times[i] > 0 && (eq == std::string_view::npos || values[i] == name.substr(eq + 1));
    }
    throw std::logic_error("a rule names no option: " + std::string(name));
  }
  bool any_of(const char* names, int more_than = 0) const {
    std::istringstream in(names);
    for (std::string name; in >> name;)
      if (has(name) && times_of(name) > more_than) return true;
    return false;
  }
  int times_of(std::string_view name) const {
    const std::string_view option = name.substr(0, name.find('='));
    for (size_t i = 0; i < kOptions.size(); ++i)
      if (kOptions[i].name == option) return times[i];
    return 0;
  }
};

// The line for what getopt_long could not take: it returned '?' or ':'.
std::string refused(int opt, const char* typed) {
  if (opt == ':') {
    const OptionEntry* entry = entry_of(optopt);
    const std::string name = optopt < 256 && std::strncmp(typed, "--", 2) != 0
                                 ? std::string("-") + static_cast<char>(optopt)
                                 : long_name(optopt);
    return "option '" + name + "' needs " + (entry && entry->value ? entry->value : "a value");
  }
  // A known long option given a value it does not take: getopt names it in optopt.
  if (opt == '?' && optopt != 0 && std::strncmp(typed, "--", 2) == 0) {
    return "option '" + long_name(optopt) + "' doesn't allow an argument";
  }
  if (opt == '?' && optopt != 0 && optopt < 256) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  return "unknown option '" + as_typed(typed) + "'";
}

// One option and its value, checked and kept; the error line, or empty.
std::string take(const OptionEntry& entry, const char* optvalue, const Environment& env, Options& o) {
  const std::string value = optvalue ? optvalue : "";
  const std::string name = std::string("--") + entry.name;
  if (optvalue && value.empty()) return "option '" + name + "' needs " + entry.value;
  if (entry.fits && !entry.fits(value)) {
    std::string said = entry.unfit;
    if (size_t at = said.find("%s"); at != std::string::npos) said.replace(at, 2, value);
    return "option '" + name + "' " + said;
  }
  if (entry.keep) entry.keep(value, env, o);
  return "";
}

// The first rule that the options given break, in the table's order; empty when none does.
std::string broken_rule(const Given& given) {
  for (size_t i = 0; i < kOptions.size(); ++i) {
    if (given.times[i] == 0) continue;
    for (const Rule& rule : kOptions[i].rules) {
      const bool with = rule.kind != Rule::kNone && given.any_of(rule.others);
      const bool several = rule.kind == Rule::kNeedsSeveral && given.any_of(rule.others, 1);
      if ((rule.kind == Rule::kRefusedWith && with) || (rule.kind == Rule::kNeeds && !with) ||
          (rule.kind == Rule::kOnceUnless && given.times[i] > 1 && !with) ||
          (rule.kind == Rule::kNeedsSeveral && !several)) {
        return rule.line;
      }
    }
  }
  return "";
}

// The command asked for by an option given, the first of order that is;
// kRun when none is.
Action asked(const Given& given, std::initializer_list<Action> order) {
  for (Action a : order) {
    for (size_t i = 0; i < kOptions.size(); ++i)
      if (kOptions[i].selects == a && given.times[i] > 0) return a;
  }
  return Action::kRun;
}

}  // namespace

const std::vector<OptionEntry>& option_table() { return kOptions; }

// A year as four digits, 1900 to 9999.
bool is_year(const std::string& s) {
  // The length test comes first because the comparison of strings at the end agrees with the order
  // of numbers only for four digits: "1899" is refused and "1900" passes.
  if (s.size() != 4 || s[0] == '0') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return s >= "1900";
}

Parsed parse_options(const std::vector<std::string>& args, const Environment& env) {
  Parsed result;
  Options& o = result.options;
  if (!env.printer.empty()) {
    if (no_command(env.printer)) return error("PROPLEX_PRINTER needs a command after '|'");
    o.printer = printer_of(env.printer, env);
  }
  if (!env.no_color.empty()) o.mono = true;

  // getopt_long permutes argv and keeps its place in globals: give it a copy
  // and start it afresh (optind 0) each time.
  std::vector<std::string> copy = args;
  if (copy.empty()) copy.push_back("proplex");
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copy.size());
  const GetoptArrays arrays = getopt_arrays();
  opterr = 0;
  optind = 0;

  Given given;
  for (int opt; (opt = getopt_long(argc, argv.data(), arrays.letters.c_str(), arrays.longs.data(), nullptr)) != -1;) {
    const char* typed = argv[static_cast<size_t>(optind - 1)];
    const OptionEntry* entry = opt == '?' || opt == ':' ? nullptr : entry_of(opt);
    if (!entry) return error(refused(opt, typed));
    if (std::string line = take(*entry, optarg, env, o); !line.empty()) return error(line);
    const size_t i = static_cast<size_t>(entry - kOptions.data());
    ++given.times[i];
    given.values[i] = optarg ? optarg : "";
  }
  // --import's file follows its format, as the one argument that is no option.
  const bool importing = given.has("import");
  if (importing && optind < argc) {
    const std::string file = argv[static_cast<size_t>(optind++)];
    o.import_file = file == "-" ? file : path_of(file, env);
  }
  if (optind < argc) return error("unexpected argument '" + std::string(argv[static_cast<size_t>(optind)]) + "'");
  // Help and the version answer before any rule is checked.
  if (Action a = asked(given, {Action::kHelp, Action::kVersion}); a != Action::kRun) {
    result.action = a;
    return result;
  }
  if (std::string line = broken_rule(given); !line.empty()) return error(line);
  if (importing && o.import_file.empty()) return error("option '--import' needs a file after its format: --import csv FILE");
  // The folder where the user keeps the books, unless this run names one.
  if (o.data_dir.empty() && o.demo_dir.empty() && !env.data.empty()) {
    o.data_dir = path_of(env.data, env);
    o.data_named_by = "PROPLEX_DATA";
  }
  // Past the rules at most one command is asked for.
  result.action =
      asked(given, {Action::kImport, Action::kRepair, Action::kCloseYear, Action::kPrint, Action::kExport, Action::kDemo});
  return result;
}

}  // namespace host
