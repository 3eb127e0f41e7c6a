// The command line, read with getopt_long: long options with their value
// after "=" or as the next argument, short forms for the common ones, and
// one line for anything it cannot take.
#include "host/options.h"

#include <getopt.h>

#include <cstring>
#include <string>

namespace host {

const char* const kHelpText =
    "Usage: proplex [OPTION]...  (-h, --help: this text; -V, --version: the version)\n"
    "Bookkeeping for rental units: the books are RENT.XD and PXMAXREC.XD in\n"
    "the data folder (--data, else PROPLEX_DATA, else the current folder).\n"
    "\n"
    "  -d, --data DIR       keep and find the data files in DIR\n"
    "  -p, --printer DEST   where printed output goes (default LPT1.TXT in the\n"
    "                       data folder): FILE to append to, '|COMMAND' to pipe\n"
    "                       each job to, cups[:QUEUE], cups-raw[:QUEUE],\n"
    "                       pdf[:FOLDER] (--paper a4 or letter) or text:FILE\n"
    "      --mono           a monochrome screen; --sound MODE: auto, bell or off\n"
    "      --no-center      the screen in a larger window's top left corner\n"
    "      --demo DIR       make sample books in DIR (if it has none), run there\n"
    "      --export csv     write every record as CSV (-o, --output FILE: to FILE)\n"
    "      --print REPORT   print bookkeeping, entries or unit:NAME (--copies N);\n"
    "                       --print and --export take several --data, and exit\n"
    "      --year YEAR      the books of the closed year YEAR, read-only\n"
    "      --close-year YEAR  keep the books in DIR/YEAR, then set every amount\n"
    "                       but the monthly rent to 0 (--yes: without asking)\n"
    "      --repair         count RENT.XD's units into a damaged PXMAXREC.XD\n"
    "Keys: arrows, Enter and Esc; F2 at a unit name to find lists the units.\n"
    "Environment: PROPLEX_DATA is the default --data, PROPLEX_PRINTER --printer;\n"
    "NO_COLOR, when set and not empty, means --mono. Exit status: 0 after the\n"
    "exit screen, 1 on a failure, 2 for a bad option. See proplex(1).\n";

namespace {

// Values of the long options that have no short form.
enum LongOnly { kMono = 256, kNoCenter, kSound, kDemo, kExport, kPaper, kPrint, kCopies, kYear, kCloseYear, kYes, kRepair };

constexpr const char* kShort = ":d:p:o:hV";
const struct option kLong[] = {
    {"data", required_argument, nullptr, 'd'},
    {"printer", required_argument, nullptr, 'p'},
    {"output", required_argument, nullptr, 'o'},
    {"mono", no_argument, nullptr, kMono},
    {"no-center", no_argument, nullptr, kNoCenter},
    {"sound", required_argument, nullptr, kSound},
    {"paper", required_argument, nullptr, kPaper},
    {"demo", required_argument, nullptr, kDemo},
    {"export", required_argument, nullptr, kExport},
    {"print", required_argument, nullptr, kPrint},
    {"copies", required_argument, nullptr, kCopies},
    {"year", required_argument, nullptr, kYear},
    {"close-year", required_argument, nullptr, kCloseYear},
    {"yes", no_argument, nullptr, kYes},
    {"repair", no_argument, nullptr, kRepair},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// What each option's value is, for the line that says it is missing.
const char* value_of(int opt) {
  switch (opt) {
    case 'd': return "a folder";
    case 'p': return "a destination such as LPT1.TXT, '|lp' or cups";
    case 'o': return "a file";
    case kSound: return "a mode: auto, bell or off";
    case kDemo: return "a folder";
    case kExport: return "a format: csv";
    case kPaper: return "a paper size: a4 or letter";
    case kPrint: return "a report: bookkeeping, entries or unit:NAME";
    case kCopies: return "a number of copies";
    case kYear: case kCloseYear: return "a year such as 2026";
    default: return "a value";
  }
}

// The option as the user wrote it, without any "=value".
std::string as_typed(const char* arg) {
  std::string s = arg;
  if (s.rfind("--", 0) == 0) {
    size_t eq = s.find('=');
    if (eq != std::string::npos) s.resize(eq);
  } else if (s.size() > 2) {
    s.resize(2);
  }
  return s;
}

std::string long_name(int opt) {
  for (const option* o = kLong; o->name; ++o) {
    if (o->val == opt) return std::string("--") + o->name;
  }
  return "?";
}

// ~ and ~/... are the home folder; a relative path starts at cwd.
std::string path_of(const std::string& p, const Environment& env) {
  std::string s = p;
  if (s == "~" || s.rfind("~/", 0) == 0) s = env.home + s.substr(1);
  if (!s.empty() && s[0] != '/' && !env.cwd.empty()) s = env.cwd + "/" + s;
  return s;
}

// A printer destination with its file or folder made a path; a command and
// a print queue stay as given.
std::string printer_of(const std::string& dest, const Environment& env) {
  if (dest.empty() || dest[0] == '|') return dest;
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

// A year as four digits, 1900 to 9999.
bool is_year(const std::string& s) {
  if (s.size() != 4 || s[0] == '0') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return s >= "1900";
}

// '|' with nothing, or only blanks, after it.
bool no_command(const std::string& dest) {
  return !dest.empty() && dest[0] == '|' && dest.find_first_not_of(" \t", 1) == std::string::npos;
}

Parsed error(std::string line) {
  Parsed p;
  p.action = Action::kError;
  p.error = "proplex: " + std::move(line);
  return p;
}

}  // namespace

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
  opterr = 0;
  optind = 0;

  bool help = false, version = false, copies = false;
  for (;;) {
    int opt = getopt_long(argc, argv.data(), kShort, kLong, nullptr);
    if (opt == -1) break;
    const char* typed = argv[static_cast<size_t>(optind - 1)];
    if (opt == '?') {
      // A known long option given a value it does not take: getopt names it in optopt.
      if (optopt != 0 && std::strncmp(typed, "--", 2) == 0) {
        return error("option '" + long_name(optopt) + "' doesn't allow an argument");
      }
      if (optopt != 0 && optopt < 256) return error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      return error("unknown option '" + as_typed(typed) + "'");
    }
    if (opt == ':') {
      std::string name = optopt < 256 && std::strncmp(typed, "--", 2) != 0 ? std::string("-") + static_cast<char>(optopt)
                                                                           : long_name(optopt);
      return error("option '" + name + "' needs " + value_of(optopt));
    }
    const std::string value = optarg ? optarg : "";
    if (optarg && value.empty()) return error("option '" + long_name(opt) + "' needs " + value_of(opt));
    switch (opt) {
      case 'd':
        o.data_dir = path_of(value, env);
        o.data_named_by = "--data";
        o.data_dirs.push_back(o.data_dir);
        o.data_dirs_typed.push_back(value);
        break;
      case 'p':
        // A pipe to nothing would take every job and print none.
        if (no_command(value)) return error("option '--printer' needs a command after '|'");
        o.printer = printer_of(value, env);
        break;
      case 'o': o.output = path_of(value, env); break;
      case kMono: o.mono = true; break;
      case kNoCenter: o.no_center = true; break;
      case kSound:
        if (value != "auto" && value != "bell" && value != "off") {
          return error("option '--sound' takes auto, bell or off, not '" + value + "'");
        }
        o.sound = value;
        break;
      case kPaper:
        if (value != "a4" && value != "letter") return error("option '--paper' takes a4 or letter, not '" + value + "'");
        o.paper = value;
        break;
      case kDemo: o.demo_dir = path_of(value, env); break;
      case kExport:
        if (value != "csv") return error("option '--export' takes csv, not '" + value + "'");
        o.export_format = value;
        break;
      // ---- The reports printed, the years kept and closed ----
      case kPrint:
        if (value != "bookkeeping" && value != "entries" && (value.rfind("unit:", 0) != 0 || value.size() == 5)) {
          return error("option '--print' takes bookkeeping, entries or unit:NAME, not '" + value + "'");
        }
        o.print_report = value;
        break;
      case kCopies: {
        int n = 0;
        bool digits = value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
        if (digits) n = std::stoi(value);
        if (!digits || n < 1 || n > 32767) return error("option '--copies' takes a number from 1 to 32767, not '" + value + "'");
        o.copies = n;
        copies = true;
        break;
      }
      case kYear:
      case kCloseYear:
        if (!is_year(value)) return error("option '" + long_name(opt) + "' takes a year such as 2026, not '" + value + "'");
        (opt == kYear ? o.year : o.close_year) = value;
        break;
      case kYes: o.yes = true; break;
      case kRepair: o.repair = true; break;
      case 'h': help = true; break;
      case 'V': version = true; break;
      default: return error("unknown option '" + as_typed(typed) + "'");
    }
  }
  if (optind < argc) return error("unexpected argument '" + std::string(argv[static_cast<size_t>(optind)]) + "'");
  if (help) {
    result.action = Action::kHelp;
    return result;
  }
  if (version) {
    result.action = Action::kVersion;
    return result;
  }
  if (!o.demo_dir.empty() && !o.data_dir.empty()) return error("options '--demo' and '--data' each name the folder; give one");
  // The folder where the user keeps the books, unless this run names one.
  if (o.data_dir.empty() && o.demo_dir.empty() && !env.data.empty()) {
    o.data_dir = path_of(env.data, env);
    o.data_named_by = "PROPLEX_DATA";
  }
  if (!o.demo_dir.empty() && !o.export_format.empty()) return error("option '--export' does not go with '--demo'");
  if (!o.output.empty() && o.export_format.empty()) return error("option '--output' goes with '--export csv'");
  // ---- The reports printed, the years kept and closed ----
  const bool printing = !o.print_report.empty(), closing = !o.close_year.empty();
  if (printing && !o.export_format.empty()) return error("options '--print' and '--export' each make the program exit; give one");
  if (printing && !o.demo_dir.empty()) return error("option '--print' does not go with '--demo'");
  if (copies && !printing) return error("option '--copies' goes with '--print'");
  if (copies && o.print_report == "entries") return error("option '--copies' goes with the bookkeeping and unit reports");
  if (closing && (printing || !o.export_format.empty() || !o.demo_dir.empty() || !o.year.empty()))
    return error("option '--close-year' goes with '--data', '--yes' and nothing else");
  if (o.yes && !closing) return error("option '--yes' goes with '--close-year'");
  if (!o.year.empty() && !o.demo_dir.empty()) return error("option '--year' does not go with '--demo'");
  if (o.data_dirs.size() > 1 && !printing && o.export_format.empty())
    return error("option '--data' is given more than once; only '--print' and '--export' take several");
  if (o.repair && (closing || printing || !o.export_format.empty() || !o.demo_dir.empty() || !o.year.empty()))
    return error("option '--repair' goes with '--data' and nothing else");
  if (o.repair) result.action = Action::kRepair;
  else if (closing) result.action = Action::kCloseYear;
  else if (printing) result.action = Action::kPrint;
  else if (!o.export_format.empty()) result.action = Action::kExport;
  else if (!o.demo_dir.empty()) result.action = Action::kDemo;
  return result;
}

}  // namespace host
