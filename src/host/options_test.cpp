// The command line as a table: each form of each option, the environment's
// defaults, and each error with its one line.
#include "host/options.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace host {
namespace {

// A relative path in the tests below becomes "/work/..." and a leading ~ becomes the home folder
// given here. The data member is not set, so it stays empty and PROPLEX_DATA plays no part unless
// a test fills it in its own copy. Designated initializers must keep the order in which
// Environment declares its members.
const Environment kEnv{.home = "/home/lee", .cwd = "/work", .printer = "", .no_color = ""};

// Puts the program's name first, since parse_options takes args[0] as that, and then splits line
// at white space. No shell stands between, so '|' and ~ arrive as written and quotes would not
// group words: an argument holding a blank cannot be written in these tables. An empty line gives
// the program's name alone.
std::vector<std::string> argv_of(const std::string& line) {
  std::vector<std::string> v{"proplex"};
  std::istringstream in(line);
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// Each row states the whole result for the fields it lists, defaults included, so an option that
// also disturbs a field not its own fails here.
TEST(Options, EachFormOfEachOption) {
  struct Case {
    const char* args;
    Action action;
    // The default is the bare "LPT1.TXT", because only a destination that was given goes through
    // printer_of; "out.txt" from the command line becomes "/work/out.txt".
    const char* printer;
    bool mono;
    const char* sound;
    const char* data;
    const char* demo;
    const char* output;
  };
  // "-pout.txt" works because 'p' is followed by ':' in the letters, so getopt takes the rest of
  // the word as its value. "--mon" works because getopt_long accepts a prefix that fits a single
  // long name. For "pdf:~/prints" printer_of sets "pdf:" aside, makes a path of "~/prints" and
  // joins the two again, while "cups:office" is returned as it is. "--mono -h" still has mono set,
  // as values are kept while the line is read and help is answered afterwards.
  const Case cases[] = {
      {"", Action::kRun, "LPT1.TXT", false, "auto", "", "", ""},
      {"--printer out.txt", Action::kRun, "/work/out.txt", false, "auto", "", "", ""},
      {"--printer=out.txt", Action::kRun, "/work/out.txt", false, "auto", "", "", ""},
      {"-p out.txt", Action::kRun, "/work/out.txt", false, "auto", "", "", ""},
      {"-pout.txt", Action::kRun, "/work/out.txt", false, "auto", "", "", ""},
      {"-p /tmp/lpt", Action::kRun, "/tmp/lpt", false, "auto", "", "", ""},
      {"-p ~/print.txt", Action::kRun, "/home/lee/print.txt", false, "auto", "", "", ""},
      {"--printer=|lp", Action::kRun, "|lp", false, "auto", "", "", ""},
      {"-p cups", Action::kRun, "cups", false, "auto", "", "", ""},
      {"-p cups:office", Action::kRun, "cups:office", false, "auto", "", "", ""},
      {"-p cups-raw:office", Action::kRun, "cups-raw:office", false, "auto", "", "", ""},
      {"-p pdf", Action::kRun, "pdf", false, "auto", "", "", ""},
      {"-p pdf:~/prints", Action::kRun, "pdf:/home/lee/prints", false, "auto", "", "", ""},
      {"-p text:page.txt", Action::kRun, "text:/work/page.txt", false, "auto", "", "", ""},
      {"--mono", Action::kRun, "LPT1.TXT", true, "auto", "", "", ""},
      {"--mon", Action::kRun, "LPT1.TXT", true, "auto", "", "", ""},
      {"--sound off", Action::kRun, "LPT1.TXT", false, "off", "", "", ""},
      {"--sound=bell", Action::kRun, "LPT1.TXT", false, "bell", "", "", ""},
      {"--data books", Action::kRun, "LPT1.TXT", false, "auto", "/work/books", "", ""},
      {"--data=~/books", Action::kRun, "LPT1.TXT", false, "auto", "/home/lee/books", "", ""},
      {"-d ~", Action::kRun, "LPT1.TXT", false, "auto", "/home/lee", "", ""},
      {"-d /srv/books --mono -p x", Action::kRun, "/work/x", true, "auto", "/srv/books", "", ""},
      {"--demo sample", Action::kDemo, "LPT1.TXT", false, "auto", "", "/work/sample", ""},
      {"--export csv", Action::kExport, "LPT1.TXT", false, "auto", "", "", ""},
      {"--export=csv -o books.csv", Action::kExport, "LPT1.TXT", false, "auto", "", "", "/work/books.csv"},
      {"--export csv --output ~/b.csv -d /srv", Action::kExport, "LPT1.TXT", false, "auto", "/srv", "", "/home/lee/b.csv"},
      {"-h", Action::kHelp, "LPT1.TXT", false, "auto", "", "", ""},
      {"--version", Action::kVersion, "LPT1.TXT", false, "auto", "", "", ""},
      {"-V", Action::kVersion, "LPT1.TXT", false, "auto", "", "", ""},
      {"--mono -h", Action::kHelp, "LPT1.TXT", true, "auto", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    // When a row is refused by mistake, the streamed error line shows why in the test's output.
    EXPECT_EQ(p.action, c.action) << p.error;
    if (c.action == Action::kError) continue;
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options.printer, c.printer);
    EXPECT_EQ(p.options.mono, c.mono);
    EXPECT_EQ(p.options.sound, c.sound);
    EXPECT_EQ(p.options.data_dir, c.data);
    EXPECT_EQ(p.options.demo_dir, c.demo);
    EXPECT_EQ(p.options.output, c.output);
  }
}

// The screen stands in the middle of a larger window unless --no-center
// says otherwise; it changes nothing else.
TEST(Options, NoCenterKeepsTheScreenInTheCorner) {
  struct Case {
    const char* args;
    Action action;
    bool no_center;
    bool mono;
  };
  // "--no-c" is as short as this option can get: "--no-" also begins "--no-paper", and getopt_long
  // refuses a prefix that fits both. "--year" selects no command, so its row stays at kRun,
  // whereas "--demo" gives kDemo with no_center kept beside it.
  const Case cases[] = {
      {"", Action::kRun, false, false},
      {"--no-center", Action::kRun, true, false},
      {"--no-c", Action::kRun, true, false},
      {"--mono --no-center", Action::kRun, true, true},
      {"--no-center --year 2026", Action::kRun, true, false},
      {"--demo sample --no-center", Action::kDemo, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    EXPECT_EQ(p.action, c.action) << p.error;
    EXPECT_EQ(p.options.no_center, c.no_center);
    EXPECT_EQ(p.options.mono, c.mono);
  }
}

// The order of checks decides which line a row expects. While reading, the first option that
// getopt refuses or whose value does not fit ends the parse. Then come a stray argument, the
// answer to help or version, the rules in the table's order, and last an --import without its
// file. A row with two mistakes therefore depends on this order and on the order of the table.
TEST(Options, EachErrorIsOneLineNamingTheOption) {
  struct Case {
    const char* args;
    // The whole line, with the "proplex: " that error() puts in front. The comparison is exact,
    // and most of the wording comes from the value, unfit and rule texts of the option table, so a
    // change of words there has to be made here too.
    const char* line;
  };
  // A missing value is reported under the form typed ("-p"), but a value that does not fit under
  // the long name, so "-p |" speaks of '--printer'. "--copies -1" takes "-1" as its value, since a
  // required argument may begin with a dash, and the digits check turns it down. "-hx" reads h
  // first and still fails at x. In "--repair -d a -d b --year 2025" both --data and --repair break
  // a rule; --data stands earlier in the table, so its line is the one given.
  const Case cases[] = {
      {"--printer", "proplex: option '--printer' needs a destination such as LPT1.TXT, '|lp' or cups"},
      {"-p", "proplex: option '-p' needs a destination such as LPT1.TXT, '|lp' or cups"},
      {"--printer=", "proplex: option '--printer' needs a destination such as LPT1.TXT, '|lp' or cups"},
      {"--sound=loud", "proplex: option '--sound' takes auto, bell or off, not 'loud'"},
      {"--sound", "proplex: option '--sound' needs a mode: auto, bell or off"},
      {"--paper=a5", "proplex: option '--paper' takes a4 or letter, not 'a5'"},
      {"--paper", "proplex: option '--paper' needs a paper size: a4 or letter"},
      {"--data", "proplex: option '--data' needs a folder"},
      {"-d", "proplex: option '-d' needs a folder"},
      {"--data=", "proplex: option '--data' needs a folder"},
      {"--demo", "proplex: option '--demo' needs a folder"},
      {"--export", "proplex: option '--export' needs a format: csv, arrears or tax-summary"},
      {"--export xls", "proplex: option '--export' takes csv, arrears or tax-summary, not 'xls'"},
      {"--export arrear", "proplex: option '--export' takes csv, arrears or tax-summary, not 'arrear'"},
      {"--export csv -o", "proplex: option '-o' needs a file"},
      {"--output x.csv", "proplex: option '--output' goes with '--export'"},
      {"--print arrears -o x.csv", "proplex: option '--output' goes with '--export'"},
      {"--mono=yes", "proplex: option '--mono' doesn't allow an argument"},
      {"--mon=yes", "proplex: option '--mono' doesn't allow an argument"},
      {"--no-center=yes", "proplex: option '--no-center' doesn't allow an argument"},
      {"--help=foo", "proplex: option '--help' doesn't allow an argument"},
      {"--version=2", "proplex: option '--version' doesn't allow an argument"},
      {"--colour", "proplex: unknown option '--colour'"},
      {"-p |", "proplex: option '--printer' needs a command after '|'"},
      {"--printer=|", "proplex: option '--printer' needs a command after '|'"},
      {"--repair --export csv", "proplex: option '--repair' goes with '--data' and nothing else"},
      {"--repair --demo a", "proplex: option '--repair' goes with '--data' and nothing else"},
      {"--frobnicate=3", "proplex: unknown option '--frobnicate'"},
      {"-x", "proplex: unknown option '-x'"},
      {"-hx", "proplex: unknown option '-x'"},
      {"books", "proplex: unexpected argument 'books'"},
      {"--demo a --data b", "proplex: options '--demo' and '--data' each name the folder; give one"},
      {"--demo a --export csv", "proplex: option '--export' does not go with '--demo'"},
      {"--print", "proplex: option '--print' needs a report: bookkeeping, entries, unit:NAME, arrears or tax-summary"},
      {"--print summary",
       "proplex: option '--print' takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not 'summary'"},
      {"--print unit:", "proplex: option '--print' takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not 'unit:'"},
      {"--print tax_summary",
       "proplex: option '--print' takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not 'tax_summary'"},
      {"--print bookkeeping --copies 0", "proplex: option '--copies' takes a number from 1 to 32767, not '0'"},
      {"--print bookkeeping --copies 32768", "proplex: option '--copies' takes a number from 1 to 32767, not '32768'"},
      {"--print bookkeeping --copies -1", "proplex: option '--copies' takes a number from 1 to 32767, not '-1'"},
      {"--print bookkeeping --copies two", "proplex: option '--copies' takes a number from 1 to 32767, not 'two'"},
      {"--copies 2", "proplex: option '--copies' goes with '--print'"},
      {"--print entries --copies 2", "proplex: option '--copies' goes with the bookkeeping and unit reports"},
      {"--print arrears --copies 2", "proplex: option '--copies' goes with the bookkeeping and unit reports"},
      {"--print tax-summary --copies 2", "proplex: option '--copies' goes with the bookkeeping and unit reports"},
      {"--through", "proplex: option '--through' needs a month: 1 to 12 or JAN to DEC"},
      {"--through=", "proplex: option '--through' needs a month: 1 to 12 or JAN to DEC"},
      {"--through 3", "proplex: option '--through' goes with '--print arrears' and '--export arrears'"},
      {"--print bookkeeping --through MAR", "proplex: option '--through' goes with '--print arrears' and '--export arrears'"},
      {"--export csv --through 3", "proplex: option '--through' goes with '--print arrears' and '--export arrears'"},
      {"--export tax-summary --through 3", "proplex: option '--through' goes with '--print arrears' and '--export arrears'"},
      {"--each=yes", "proplex: option '--each' doesn't allow an argument"},
      {"--each -d a -d b", "proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      {"--print entries --each -d a -d b", "proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      {"--print arrears --each -d a -d b", "proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      {"--print unit:ELM --each -d a -d b", "proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      {"--export tax-summary --each -d a -d b", "proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'"},
      {"--print bookkeeping --each", "proplex: option '--each' needs two '--data' or more: each one's report, then their sum"},
      {"--print tax-summary --each -d a", "proplex: option '--each' needs two '--data' or more: each one's report, then their sum"},
      {"--print entries --export csv", "proplex: options '--print' and '--export' each make the program exit; give one"},
      {"--print entries --demo x", "proplex: option '--print' does not go with '--demo'"},
      {"-d a -d b", "proplex: option '--data' is given more than once; only '--print' and '--export' take several"},
      {"--year 26", "proplex: option '--year' takes a year such as 2026, not '26'"},
      {"--year 0999", "proplex: option '--year' takes a year such as 2026, not '0999'"},
      {"--year 1899", "proplex: option '--year' takes a year such as 2026, not '1899'"},
      {"--close-year", "proplex: option '--close-year' needs a year such as 2026"},
      {"--close-year last", "proplex: option '--close-year' takes a year such as 2026, not 'last'"},
      {"--close-year 2026 --print entries", "proplex: option '--close-year' goes with '--data', '--yes', '--no-paper' and nothing else"},
      {"--close-year 2026 --year 2025", "proplex: option '--close-year' goes with '--data', '--yes', '--no-paper' and nothing else"},
      {"--close-year 2026 -d a -d b", "proplex: option '--data' is given more than once; only '--print' and '--export' take several"},
      {"--yes", "proplex: option '--yes' goes with '--close-year'"},
      {"--no-paper", "proplex: option '--no-paper' goes with '--close-year'"},
      {"--print bookkeeping --no-paper", "proplex: option '--no-paper' goes with '--close-year'"},
      {"--year 2026 --demo x", "proplex: option '--year' does not go with '--demo'"},
      // Of two wrong things, the one said is the same as ever.
      {"-d a -d b -o f", "proplex: option '--output' goes with '--export'"},
      {"--through 3 --each --copies 2", "proplex: option '--copies' goes with '--print'"},
      {"--each --through 3 --print entries", "proplex: option '--through' goes with '--print arrears' and '--export arrears'"},
      {"--year 2026 --demo x --close-year 2026", "proplex: option '--close-year' goes with '--data', '--yes', '--no-paper' and nothing else"},
      {"--yes --year 2026 --demo x", "proplex: option '--yes' goes with '--close-year'"},
      {"--repair -d a -d b --year 2025", "proplex: option '--data' is given more than once; only '--print' and '--export' take several"},
      {"--copies 2 --export csv --demo x", "proplex: option '--export' does not go with '--demo'"},
      {"--help --bogus-after-help-is-still-an-error-not-help",
       "proplex: unknown option '--bogus-after-help-is-still-an-error-not-help'"},
      {"--import", "proplex: option '--import' needs a format: csv"},
      {"--import xls books.xls", "proplex: option '--import' takes csv, not 'xls'"},
      {"--import arrears a.csv", "proplex: option '--import' takes csv, not 'arrears'"},
      {"--import tax-summary a.csv", "proplex: option '--import' takes csv, not 'tax-summary'"},
      {"--import csv", "proplex: option '--import' needs a file after its format: --import csv FILE"},
      {"--import csv --apply", "proplex: option '--import' needs a file after its format: --import csv FILE"},
      {"--import csv a.csv b.csv", "proplex: unexpected argument 'b.csv'"},
      {"--apply", "proplex: option '--apply' goes with '--import csv FILE'"},
      {"--import csv a.csv --export csv", "proplex: option '--import' goes with '--data', '--apply' and nothing else"},
      {"--import csv a.csv --year 2025", "proplex: option '--import' goes with '--data', '--apply' and nothing else"},
      {"--close-year 2026 --import csv a.csv", "proplex: option '--import' goes with '--data', '--apply' and nothing else"},
      {"--import csv a.csv --repair", "proplex: option '--import' goes with '--data', '--apply' and nothing else"},
      {"--import csv a.csv -d a -d b", "proplex: option '--data' is given more than once; only '--print' and '--export' take several"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    EXPECT_EQ(p.action, Action::kError);
    // If the parse succeeds against expectation, the error is empty and this comparison still
    // prints the line that was due, which is why the check of the action before it does not stop
    // the test.
    EXPECT_EQ(p.error, c.line);
    // This holds the rows themselves to one line: a line break written both in the table's text
    // and in the expected line would pass the comparison above.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

// These rows cover the options that choose a report, a year or several folders, and how repeated
// --data values are gathered. Repeating --data is accepted here only beside --print or --export,
// the two that its kOnceUnless rule names.
TEST(Options, ReportsYearsAndSeveralBooks) {
  struct Case {
    const char* args;
    Action action;
    const char* folders;  // each --data as a path, then as typed
    const char* report;
    int copies;
    const char* year;
    const char* close_year;
    bool yes;
    // The default lets rows leave this last column out; a row that expects --no-paper adds a
    // second true after the one for yes.
    bool no_paper = false;
  };
  // In the row with three folders, "a", "~/b" and "/c" become a path below /work, one below the
  // home folder and "/c" unchanged, and each is paired with its typed form. Its 32767 is the
  // largest count that a_count_of_copies lets through; 32768 is among the errors above. "--year"
  // alone leaves the action at kRun, while "--close-year" selects a command of its own.
  const Case cases[] = {
      {"--print bookkeeping", Action::kPrint, "", "bookkeeping", 1, "", "", false},
      {"--print=entries -d a", Action::kPrint, "/work/a(a)", "entries", 1, "", "", false},
      {"--print unit:ELM --copies 3", Action::kPrint, "", "unit:ELM", 3, "", "", false},
      {"--print bookkeeping --copies=32767 -d a -d ~/b -d /c", Action::kPrint, "/work/a(a) /home/lee/b(~/b) /c(/c)",
       "bookkeeping", 32767, "", "", false},
      {"--export csv -d a -d b", Action::kExport, "/work/a(a) /work/b(b)", "", 1, "", "", false},
      {"--year 2026", Action::kRun, "", "", 1, "2026", "", false},
      {"--year 2026 -d a", Action::kRun, "/work/a(a)", "", 1, "2026", "", false},
      {"--print entries --year 2025 -d a -d b", Action::kPrint, "/work/a(a) /work/b(b)", "entries", 1, "2025", "", false},
      {"--close-year 2026", Action::kCloseYear, "", "", 1, "", "2026", false},
      {"--close-year=2026 --yes -d a", Action::kCloseYear, "/work/a(a)", "", 1, "", "2026", true},
      {"--close-year 2026 --no-paper --yes", Action::kCloseYear, "", "", 1, "", "2026", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    // ASSERT leaves the whole test at the first row with the wrong action, so the rows after it
    // are not tried. The trace set above names the row that stopped it.
    ASSERT_EQ(p.action, c.action) << p.error;
    // Joins both lists into one string, such as "/work/a(a) /work/b(b)", so that order, number and
    // pairing are compared at once. Using one index for both relies on data() adding to each list
    // every time.
    std::string folders;
    for (size_t i = 0; i < p.options.data_dirs.size(); ++i)
      folders += (i ? " " : "") + p.options.data_dirs[i] + "(" + p.options.data_dirs_typed[i] + ")";
    EXPECT_EQ(folders, c.folders);
    // The last --data is also the single data_dir. The test for empty has to come first, because
    // back() on an empty vector is undefined.
    if (!p.options.data_dirs.empty()) {
      EXPECT_EQ(p.options.data_dir, p.options.data_dirs.back());
    }
    EXPECT_EQ(p.options.print_report, c.report);
    EXPECT_EQ(p.options.copies, c.copies);
    EXPECT_EQ(p.options.year, c.year);
    EXPECT_EQ(p.options.close_year, c.close_year);
    EXPECT_EQ(p.options.yes, c.yes);
    EXPECT_EQ(p.options.no_paper, c.no_paper);
  }
}

// The arrears and the tax summary, printed and as CSV, and each folder's
// own report before the sum.
TEST(Options, ArrearsTaxSummaryAndEachFoldersOwnReport) {
  struct Case {
    const char* args;
    Action action;
    const char* report;  // --print's, else --export's
    // The month as typed, with neither its case nor its range touched: "mar", "Jan" and even "13"
    // come back unchanged.
    const char* through;
    bool each;
    int folders;
  };
  // --through needs "print=arrears" or "export=arrears", and one of them is enough; has() compares
  // the part after "=" with the last value given. --each may stand before --print because the
  // rules run only once the whole line has been read. Its rows name two folders, the fewest that
  // its kNeedsSeveral rule accepts.
  const Case cases[] = {
      {"--print arrears", Action::kPrint, "arrears", "", false, 0},
      {"--print arrears --through mar -d a -d b", Action::kPrint, "arrears", "mar", false, 2},
      {"--print=arrears --through=12 --year 2025", Action::kPrint, "arrears", "12", false, 0},
      // The month is read by the command, which knows the months.
      {"--print arrears --through 13", Action::kPrint, "arrears", "13", false, 0},
      {"--export arrears --through Jan -o a.csv", Action::kExport, "arrears", "Jan", false, 0},
      {"--export tax-summary -d a -d b -d c", Action::kExport, "tax-summary", "", false, 3},
      {"--print tax-summary -d a -d b -d c", Action::kPrint, "tax-summary", "", false, 3},
      {"--print tax-summary --each -d a -d b", Action::kPrint, "tax-summary", "", true, 2},
      {"--each --print bookkeeping -d a -d b --copies 2", Action::kPrint, "bookkeeping", "", true, 2},
      {"--print bookkeeping -d a -d b --each --year 2025", Action::kPrint, "bookkeeping", "", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    ASSERT_EQ(p.action, c.action) << p.error;
    // A row has either --print or --export, as the rules refuse the two together, so the field
    // that is not compared would be empty.
    EXPECT_EQ(c.action == Action::kPrint ? p.options.print_report : p.options.export_format, c.report);
    EXPECT_EQ(p.options.through, c.through);
    EXPECT_EQ(p.options.each, c.each);
    EXPECT_EQ(p.options.data_dirs.size(), static_cast<size_t>(c.folders));
  }
}

// --import's file is the one argument that is no option, wherever it
// stands after the format, made a path as the export's file is; - stays
// standard input.
TEST(Options, TheImportsFormatFileAndApply) {
  // getopt_long moves arguments that are no options behind the options, so --apply and -d are
  // still read after the file, and optind then points at the file. In the last row "--" ends the
  // options; without it "-odd.csv" would be read as -o with the value "dd.csv". The format is
  // "csv" on every row and so has no column.
  struct Case {
    const char* args;
    const char* file;
    bool apply;
    const char* data;
  } cases[] = {
      {"--import csv books.csv", "/work/books.csv", false, ""},
      {"--import=csv ~/b.csv --apply -d x", "/home/lee/b.csv", true, "/work/x"},
      {"--apply -d x --import csv /tmp/b.csv", "/tmp/b.csv", true, "/work/x"},
      {"--import csv -", "-", false, ""},
      {"--import csv -d x -- -odd.csv", "/work/-odd.csv", false, "/work/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = parse_options(argv_of(c.args), kEnv);
    ASSERT_EQ(p.action, Action::kImport) << p.error;
    EXPECT_EQ(p.options.import_format, "csv");
    EXPECT_EQ(p.options.import_file, c.file);
    EXPECT_EQ(p.options.apply, c.apply);
    EXPECT_EQ(p.options.data_dir, c.data);
  }
}

// The environment is stored first and the options are read over it, so "-p other.txt" replaces
// "|lp". For NO_COLOR only being non-empty counts, not what it holds. "|lp -d office" keeps its
// blanks because it does not pass through argv_of.
TEST(Options, EnvironmentGivesDefaultsThatOptionsOverride) {
  struct Case {
    const char* args;
    const char* env_printer;
    const char* no_color;
    const char* printer;
    bool mono;
  };
  const Case cases[] = {
      {"", "|lp -d office", "", "|lp -d office", false},
      {"", "~/prints.txt", "", "/home/lee/prints.txt", false},
      {"-p other.txt", "|lp", "", "/work/other.txt", false},
      {"", "", "1", "LPT1.TXT", true},
      {"", "", "", "LPT1.TXT", false},  // NO_COLOR set but empty
  };
  for (const Case& c : cases) {
    // Several rows have no arguments, so the variables are needed to tell them apart in a failure.
    // The std::string in the middle is what makes + join text, as two plain C strings cannot be
    // added.
    SCOPED_TRACE(c.args + std::string(" PROPLEX_PRINTER=") + c.env_printer + " NO_COLOR=" + c.no_color);
    // Each row starts from a fresh copy, so one row's variables cannot carry over into the next.
    Environment env = kEnv;
    env.printer = c.env_printer;
    env.no_color = c.no_color;
    Parsed p = parse_options(argv_of(c.args), env);
    ASSERT_EQ(p.action, Action::kRun) << p.error;
    EXPECT_EQ(p.options.printer, c.printer);
    EXPECT_EQ(p.options.mono, c.mono);
  }
}

// PROPLEX_DATA is looked at after the options and the rules, and only when neither --data nor
// --demo gave a folder. It sets data_dir but adds nothing to data_dirs, so code that reads the
// list of folders has to handle an empty list even when data_dir is set.
TEST(Options, TheBooksFolderIsDataElsePROPLEX_DATAElseTheCurrentFolder) {
  struct Case {
    const char* args;
    const char* env_data;
    Action action;
    const char* data;
    // Empty where nothing named data_dir, which is then empty as well: the current folder, or a
    // --demo run.
    const char* named_by;
  };
  // The variable's value goes through path_of like an option's, so "~/books" and "books" give the
  // same kinds of path as they do after --data.
  const Case cases[] = {
      {"", "", Action::kRun, "", ""},
      {"", "/srv/books", Action::kRun, "/srv/books", "PROPLEX_DATA"},
      {"", "~/books", Action::kRun, "/home/lee/books", "PROPLEX_DATA"},
      {"", "books", Action::kRun, "/work/books", "PROPLEX_DATA"},
      {"-d /tmp/other", "/srv/books", Action::kRun, "/tmp/other", "--data"},
      {"--data=here", "", Action::kRun, "/work/here", "--data"},
      {"--export csv", "/srv/books", Action::kExport, "/srv/books", "PROPLEX_DATA"},
      // --demo names its own folder; the books kept elsewhere are not its business.
      {"--demo sample", "/srv/books", Action::kDemo, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + std::string(" PROPLEX_DATA=") + c.env_data);
    Environment env = kEnv;
    env.data = c.env_data;
    Parsed p = parse_options(argv_of(c.args), env);
    ASSERT_EQ(p.action, c.action) << p.error;
    EXPECT_EQ(p.options.data_dir, c.data);
    EXPECT_EQ(p.options.data_named_by, c.named_by);
  }
}

TEST(Options, PaperOfPdfs) {
  // With every member empty, a relative path would stay relative, but "pdf" without a folder is
  // not treated as a path at all.
  Environment env;
  for (const char* paper : {"a4", "letter"}) {
    Parsed p = parse_options({"proplex", "--printer=pdf", std::string("--paper=") + paper}, env);
    EXPECT_EQ(p.action, Action::kRun);
    EXPECT_EQ(p.options.paper, paper);
  }
  // Without --paper the field has to stay empty, not become "a4", or a size the user asked for
  // could not be told from none.
  EXPECT_EQ(parse_options({"proplex"}, env).options.paper, "");
}

// The text now fills all 23 lines allowed, so a new option has to share a line with others or take
// the place of some text. Widths are counted in bytes, which equal columns only while the text is
// plain ASCII.
TEST(Options, HelpFitsOneScreen) {
  std::istringstream in(kHelpText);
  int lines = 0;
  // The line break at the very end of the text does not yield an extra empty line, so lines is the
  // number of lines shown.
  for (std::string line; std::getline(in, line); ++lines) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 79u);
  }
  EXPECT_LE(lines, 23);
  for (const char* option : {"--data", "--printer", "--paper", "--mono", "--no-center", "--sound", "--demo", "--export", "--output", "--help",
                             "--version", "--repair", "--import", "--apply", "PROPLEX_DATA", "PROPLEX_PRINTER", "NO_COLOR",
                             "F2", "arrears", "tax-summary"}) {
    EXPECT_NE(std::string(kHelpText).find(option), std::string::npos) << option;
  }
}

// The option table: each option once by name and by letter, each named in
// the help, each with what its value is and what a wrong one is told, and
// every option a rule names one of the table's.
TEST(Options, TheTableGivesEachOptionItsHelpValueAndRules) {
  const std::vector<OptionEntry>& table = option_table();
  std::set<std::string> names;
  std::set<char> letters;
  // All names are collected before any rule is checked, because a rule may name an option further
  // down the table: --demo refuses "data", which comes later.
  for (const OptionEntry& entry : table) names.insert(entry.name);
  for (const OptionEntry& entry : table) {
    SCOPED_TRACE(entry.name);
    // Many options have no letter and share 0, so a repeated 0 is allowed while a repeated real
    // letter fails.
    EXPECT_TRUE(letters.insert(entry.letter).second || entry.letter == 0);
    EXPECT_NE(std::string(kHelpText).find(std::string("--") + entry.name), std::string::npos);
    // take() builds its message from unfit, and a null there would be undefined behaviour. An
    // option without a value text is declared to getopt as taking no argument, so its fits would
    // only ever be handed an empty string.
    if (entry.fits) {
      ASSERT_NE(entry.unfit, nullptr);
      ASSERT_NE(entry.value, nullptr);
    }
    for (const OptionEntry::Rule& rule : entry.rules) {
      // Each entry has room for two rules, and a slot left out is kNone with empty texts.
      if (rule.kind == OptionEntry::Rule::kNone) continue;
      // The rule's line is printed straight after "proplex: ", so it has to begin with "option" or
      // "options" like the other messages.
      EXPECT_EQ(std::string(rule.line).rfind("option", 0), 0u) << rule.line;
      std::istringstream in(rule.others);
      // Counts the names so that an empty list fails: a kNeeds rule without names could never be
      // met, and a kRefusedWith rule without names would never refuse.
      int named = 0;
      // The value is cut off before the lookup, so "print=entries" is checked as "print". At run
      // time Given::has throws on an unknown name, but only when a command line leads to that
      // rule; this loop looks at every name of every rule.
      for (std::string other; in >> other; ++named) EXPECT_EQ(names.count(other.substr(0, other.find('='))), 1u) << other;
      EXPECT_GT(named, 0);
    }
  }
  // A set drops duplicates, so equal sizes mean that no long name appears twice. Given::has stops
  // at the first entry with a matching name, so a second one would be passed over by the rules.
  EXPECT_EQ(names.size(), table.size());
}

}  // namespace
}  // namespace host
