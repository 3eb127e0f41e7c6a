// One rule for the count file on every path that reads it: the menus, the
// CSV export, the reports printed from the command line, the year's close,
// the repair and the undo each read the same texts as the same count, or
// each refuse them.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/books_reader.h"
#include "app/books_view.h"
#include "app/export.h"
#include "app/print_books.h"
#include "entry/form.h"
#include "records/close_year.h"
#include "records/records.h"
#include "support/harness.h"

namespace {

using testing_support::Harness;

constexpr int kUnits = 5;
constexpr int kRefused = -1;

std::vector<records::RENTREC> units() {
  std::vector<records::RENTREC> out;
  for (int i = 1; i <= kUnits; ++i) {
    out.push_back(testing_support::named_unit("UNIT " + std::to_string(i)));
    out.back().OTHERINCOME() = 100 * i;
  }
  return out;
}

// Five units, their count file holding text, and the year's copy beside them.
void books(pc::MemoryFileSystem& fs, const std::string& text) {
  const std::string rent = testing_support::bytes_of(units());
  fs.put(records::kRentFile, rent);
  fs.put(records::kCountFile, text);
  fs.put("2026/" + std::string(records::kRentFile), rent);
  fs.put("2026/" + std::string(records::kCountFile), text);
}

// Each path: the count it reads from books(text), or kRefused.
using Path = std::function<int(Harness&)>;

int menus(Harness& h) {
  int16_t n = 0;
  records::READCOUNT(h.program.con, n);
  return n;
}

int csv_export(Harness& h) {
  std::string csv, error;
  if (!app::export_csv(h.fs, csv, error)) throw std::runtime_error(error);
  int rows = -1;  // the header is no unit
  for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++rows;
  return rows;
}

int print(Harness& h) {
  app::BooksReader reader(h.fs);
  app::BooksView view;
  std::string error;
  if (!reader.open("print", error) || !view.add(reader, error)) throw std::runtime_error(error);
  return view.count();
}

// The close as the command runs it: the books checked, then closed; the
// count is how many records it closed.
int close(Harness& h) {
  app::BooksReader reader(h.fs);
  std::string error;
  if (!reader.check("close the year", error)) throw std::runtime_error(error);
  records::close_year::close_books(h.fs, 2026);
  EXPECT_TRUE(records::close_year::closed_from(h.fs, 2026));
  int zeroed = 0;
  while (zeroed < kUnits && testing_support::record_in(h.fs, zeroed + 1).OTHERINCOME() == 0) ++zeroed;
  return zeroed;
}

// A count the repair keeps; one it makes anew was none.
int repair(Harness& h) {
  bool changed = false;
  const std::string said = records::repair_count(h.program.con, changed);
  if (changed) return kRefused;
  return std::stoi(said.substr(said.find(" holds ") + 7));
}

int undo(Harness& h) { return entry::undo_of_change(h.program.con, 1, units()[0]).count; }

TEST(CountRule, EveryPathReadsACountFileAsTheMenusDo) {
  const struct {
    const char* name;
    Path run;
  } paths[] = {{"menus", menus}, {"export", csv_export}, {"print", print},
               {"close", close}, {"repair", repair},     {"undo", undo}};
  const struct {
    std::string text;
    int count;
  } cases[] = {
      {" 5 \r\n", 5},      {" +5 ", 5},     {"5\r\n", 5},       {"05", 5},          {"\t3\t", 3},
      {"4,9", 4},          {" 2 units", 2}, {"3\x1A" "9", 3},   {" 0 \r\n", 0},     {"12abc", kRefused},
      {"", kRefused},      {"-1", kRefused}, {"32768", kRefused}, {"1e3", kRefused}, {"3.0", kRefused},
      {"+", kRefused},     {"\x1A", kRefused}, {"\x1A" "5", kRefused}, {std::string("\0 5", 3), kRefused},
  };
  for (const auto& c : cases) {
    for (const auto& p : paths) {
      SCOPED_TRACE(std::string(p.name) + " over the count file \"" + c.text + "\"");
      Harness h;
      books(h.fs, c.text);
      int got = kRefused;
      try {
        got = p.run(h);
      } catch (const console::Failure& f) {
        EXPECT_EQ(f.detail, records::kCountFile) << f.what();
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string(records::kCountFile) + " does not hold a record count");
      }
      EXPECT_EQ(got, c.count);
    }
  }
}

}  // namespace
