// The command line: the platform settings the emulated PC needs on Linux
// (printer, screen, speaker, the folder of the books) and the few things the
// program does without its screen (help, version, the sample books, the CSV
// export, a report printed, the arrears and the tax summary, a year closed,
// books brought in). Parsing is a pure function of
// the arguments and the environment.
#pragma once
#include <string>
#include <vector>

namespace host {

struct Options {
  std::string printer = "LPT1.TXT";  // a file, |COMMAND, or a destination of the printer's own
  bool mono = false;
  bool no_center = false;            // --no-center: the screen in a larger window's top left corner
  std::string sound = "auto";        // auto, bell or off
  std::string paper;                 // a4 or letter for PDFs; empty: the locale's
  std::string data_dir;              // the folder of the data files; empty: the current folder
  std::string data_named_by;         // what named data_dir: "--data" or "PROPLEX_DATA"
  std::string demo_dir;              // --demo: make the sample books there, then run there
  std::string export_format;         // --export: csv, arrears or tax-summary
  std::string output;                // --output: the export's file; empty: standard output

  // The books of several folders (--print, --export): every --data in the
  // order given, as paths and as typed (which names them in the CSV).
  std::vector<std::string> data_dirs;
  std::vector<std::string> data_dirs_typed;
  std::string print_report;          // --print: bookkeeping, entries, unit:NAME, arrears or tax-summary
  int copies = 1;                    // --copies, with --print
  std::string through;               // --through: the arrears' last month as typed; empty: the default
  bool each = false;                 // --each: each folder's own report before their sum
  std::string year;                  // --year: the closed year's books, YEAR inside each folder
  std::string close_year;            // --close-year: the year to close
  bool yes = false;                  // --yes: close without asking
  bool no_paper = false;             // --no-paper: close without keeping the year's reports and CSV
  bool repair = false;               // --repair: count RENT.XD's units into a damaged count file
  std::string import_format;         // --import: "csv"
  std::string import_file;           // the file after --import's format: a path, or "-" for standard input
  bool apply = false;                // --apply: bring the import's units in
};

// What the program is asked to do: each but kError runs a command of its own.
enum class Action { kRun, kDemo, kExport, kPrint, kCloseYear, kRepair, kImport, kHelp, kVersion, kError };

struct Environment {
  std::string home;             // $HOME, for a leading ~
  std::string cwd;              // where relative paths given to the program start
  std::string printer;          // $PROPLEX_PRINTER: the default destination
  std::string data;             // $PROPLEX_DATA: the folder of the books when --data is not given
  std::string no_color;         // $NO_COLOR: set and non-empty means --mono
};

// One option of the command line, as the option table gives it.
struct OptionEntry {
  // How an option goes with the others: refused when one of others is given
  // too, refused unless one of them is, refused given more than once unless
  // one of them is, or refused unless one of them is given more than once.
  // others are long names, blank-separated; a name may hold the value it is
  // given with ("print=entries").
  struct Rule {
    enum Kind { kNone, kRefusedWith, kNeeds, kOnceUnless, kNeedsSeveral } kind = kNone;
    const char* others = "";
    const char* line = "";  // what is said then, after "proplex: "
  };

  const char* name;     // the long name, without "--"
  char letter;          // the short form, or 0
  const char* value;    // what its value is, said when it is missing; null: it takes none
  bool (*fits)(const std::string& value);  // null: any value but an empty one
  const char* unfit;    // said of a value that does not fit, after "option '--NAME' "; %s is the value
  void (*keep)(const std::string& value, const Environment& env, Options& o);
  Action selects;       // the command it asks for; kRun for none
  Rule rules[2];        // checked in the table's order, once every option is read
};

// The options, in the order their rules are checked: of two wrong things on
// one command line, the first here is said.
const std::vector<OptionEntry>& option_table();

// A year as four digits, 1900 to 9999.
bool is_year(const std::string& s);

struct Parsed {
  Action action = Action::kRun;
  Options options;
  std::string error;  // for kError: the one line naming the option and what it takes
};

// args[0] is the program's name. Paths given for the printer and the export
// are made absolute from env.cwd, so that they keep their meaning once the
// program has moved into the data folder; a leading ~ is env.home.
Parsed parse_options(const std::vector<std::string>& args, const Environment& env);

// The help text (one screen) and the line that follows an error.
extern const char* const kHelpText;
inline constexpr const char* kTryHelp = "Try 'proplex --help'.";

}  // namespace host
