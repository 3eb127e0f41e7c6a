// The CSV export: reads the two data files through the disk interface,
// read-only, checks that they are books the program could have written,
// and turns each record into one row.
#include "app/export.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "entry/entry.h"
#include "pc/cp437.h"
#include "records/records.h"

namespace app {
namespace {

using records::RENTREC;

// The whole of a file, or false (with errno's text in error) when it cannot be read.
bool read_file(pc::FileSystem& fs, const char* name, std::string& bytes, std::string& error) {
  int fd = fs.open(name, pc::FileSystem::kRead);
  if (fd < 0) {
    error = std::string(name) + ": " + std::strerror(-fd);
    return false;
  }
  int64_t size = fs.size(fd);
  long got = 0;
  if (size >= 0) {
    bytes.resize(static_cast<size_t>(size));
    got = size > 0 ? fs.pread(fd, bytes.data(), bytes.size(), 0) : 0;
  }
  fs.close(fd);
  int err = size < 0 ? static_cast<int>(-size) : got < 0 ? static_cast<int>(-got) : 0;
  if (err == 0 && got != size) err = EIO;
  if (err != 0) {
    error = std::string(name) + ": " + std::strerror(err);
    return false;
  }
  return true;
}

// The count file's first item as a record count, or -1.
int count_of(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  size_t end = text.find_first_of(" ,\r\n", i);
  std::string item = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
  if (!item.empty() && item[0] == '+') item.erase(0, 1);
  int value = -1;
  auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (item.empty() || ec != std::errc() || p != item.data() + item.size()) return -1;
  return value >= 0 && value <= records::kMaxRecords ? value : -1;
}

// RFC 4180: quoted when it holds a comma, a quote or a line break.
void put_field(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A text field without its padding (blanks, or the zero bytes of a record
// that was never written), as UTF-8.
template <size_t N>
std::string text_of(const std::array<char, N>& f) {
  std::string s(f.data(), N);
  size_t end = s.find_last_not_of(std::string(" \0", 2));
  s.resize(end == std::string::npos ? 0 : end + 1);
  for (char& c : s) {
    if (c == '\0') c = ' ';
  }
  return pc::cp437_to_utf8(s);
}

std::string amount_of(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s(buf, ec == std::errc() ? p : buf);
  return s == "-0.00" ? "0.00" : s;
}

bool export_unlocked(pc::FileSystem& fs, std::string& csv, std::string& error);

}  // namespace

bool export_csv(pc::FileSystem& fs, std::string& csv, std::string& error) {
  // Shared: other readers may read along, but no copy of the program may
  // change the books while they are read.
  std::string holder;
  int lock = fs.lock_shared(records::kLockFile, holder);
  if (lock == -EWOULDBLOCK) {
    std::string who = lock_holder_text(holder);
    error = "the books are open in another copy of the program" + (who.empty() ? std::string() : " (" + who + ")") +
            "; export once it has ended";
    return false;
  }
  // No lock file: no copy has had the books here, so none holds them now.
  if (lock < 0 && lock != -ENOENT) {
    error = std::string("cannot lock the books (") + records::kLockFile + "): " + std::strerror(-lock);
    return false;
  }
  bool ok = export_unlocked(fs, csv, error);
  if (lock >= 0) fs.unlock(lock);
  return ok;
}

namespace {

// The export itself, with the books' lock held.
bool export_unlocked(pc::FileSystem& fs, std::string& csv, std::string& error) {
  for (const char* journal : records::journal::kJournalNames) {
    if (fs.stat(journal).exists) {
      error = std::string("an update of the books is under way or was cut short (") + journal +
              " is there): start proplex once in this folder to settle it, then export";
      return false;
    }
  }
  if (!fs.stat(records::kCountFile).exists) {
    error = std::string("no books here: ") + records::kCountFile + " is missing";
    return false;
  }
  std::string count_text, rent;
  if (!read_file(fs, records::kCountFile, count_text, error)) return false;
  const int count = count_of(count_text);
  if (count < 0) {
    error = std::string(records::kCountFile) + " does not hold a record count";
    return false;
  }
  if (count > 0 && !read_file(fs, records::kRentFile, rent, error)) return false;
  const size_t whole = rent.size() / records::kRecordLength;
  if (whole < static_cast<size_t>(count)) {
    error = std::string(records::kRentFile) + " holds " + std::to_string(whole) + " records, but " +
            records::kCountFile + " counts " + std::to_string(count);
    return false;
  }

  std::string out;
  auto end_row = [&out] { out += "\r\n"; };
  for (const char* label : entry::kTextLabels) {
    put_field(out, label);
    out += ',';
  }
  for (const char* label : entry::kAmountLabels) {
    put_field(out, label);
    out += ',';
  }
  put_field(out, entry::kPrintTagLabel);
  end_row();

  for (int r = 1; r <= count; ++r) {
    RENTREC rec = records::deserialize(reinterpret_cast<const uint8_t*>(rent.data()) +
                                       static_cast<size_t>(r - 1) * records::kRecordLength);
    for (const std::string& t : {text_of(rec.UNITNAME), text_of(rec.TENANTNAME), text_of(rec.UNITADDR),
                                 text_of(rec.UNITCITY), text_of(rec.UNITSTATE), text_of(rec.UNITZIP)}) {
      put_field(out, t);
      out += ',';
    }
    for (int i = 0; i < records::kAmounts; ++i) {
      double v = rec.amount[static_cast<size_t>(i)];
      if (!std::isfinite(v)) {
        error = "record " + std::to_string(r) + ": " + entry::kAmountLabels[i] + " is not an amount";
        return false;
      }
      out += amount_of(v);
      out += ',';
    }
    std::array<char, 1> tag{rec.PRINTTAG};
    put_field(out, text_of(tag));
    end_row();
  }
  csv = std::move(out);
  return true;
}

}  // namespace
}  // namespace app
