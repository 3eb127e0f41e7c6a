// The console services every screen stands on: text at a cursor in the
// normal attribute, keys, typed lines, note sequences, printer lines, the
// date and time, files, and the failure handler in force. Rows and columns
// count from 1. Coloured text is not written here (devices/video.h does it).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"
#include "console/numtext.h"
#include "pc/machine.h"

namespace console {

inline constexpr uint8_t kNormalAttr = 7;

// The next item of a text file's bytes from pos, as read_item reads one:
// blanks, tabs and line ends before it skipped, then up to a comma (passed
// over), blank or line end. False when the text ends first; DOS text ends
// at its first Ctrl-Z.
bool next_item(std::string_view text, size_t& pos, std::string& item);

class Console {
 public:
  explicit Console(pc::Machine& machine) : pc(machine) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  pc::Machine& pc;

  // Detection state of the direct video routines (devices/video.h): the
  // video segment, the retrace port and whether detection has run. It lives
  // here, unread by the console, because the console is the one object every
  // routine is handed and the program keeps no globals; devices owns it.
  struct VideoState {
    uint16_t segment = 0;
    uint16_t retrace_port = 0;
    uint16_t detected = 0;
  } video;

  // ---- Screen (the active page) ----
  void cls();
  // Either value may be left out (0) and then stays as it was.
  void locate(int row, int col = 0);
  void show_cursor(bool shown);
  void cursor_shape(int start, int end);
  int csrlin();  // cursor row, from 1
  int pos();     // cursor column, from 1
  void print(std::string_view text);
  void print_line(std::string_view text = {});
  // A number's text followed by one blank.
  void print_number(int64_t n, bool line_end = false);

  // ---- Keys ----
  // Empty when none is waiting, one character, or NUL and a scan code. Never waits.
  std::string inkey();
  // The same for a number being typed: the decimal key (the keypad's Del/.
  // key with its character, a comma on a decimal-comma keyboard) reads ".".
  std::string inkey_number();

  // ---- Line input ----
  // Reads a typed line as one text item; prompt is written first and again after a refusal.
  std::string input_text(std::string_view prompt = {});
  // Reads a typed line as a whole number (16 bits); an empty line gives 0.
  int16_t input_int(std::string_view prompt = {});
  // The typed line itself, echoed, with Backspace; Enter ends it and the line.
  // At most kLineLimit characters; extended keys and control keys are ignored.
  std::string read_line();
  static constexpr size_t kLineLimit = 255;

  // ---- Texts of the clock ----
  std::string date_text();  // MM-DD-YYYY
  std::string time_text();  // HH:MM:SS

  // ---- Sound ----
  // Plays a note sequence (L, O, N, notes, P, T, <, >) and returns when it has ended.
  void play(std::string_view notes);

  // ---- Printer ----
  void lprint(std::string_view text);
  void lprint_line(std::string_view text = {});
  void lprint_number(int64_t n);
  // Sends blanks until the print position is column col.
  void lprint_tab(int col);
  // A piece of a line: at column tab (lprint_tab; 0: where the last piece
  // ended), the text.
  struct PrintPiece {
    int tab;
    std::string_view text;
  };
  // The pieces and a line end, the bytes lprint_tab, lprint and lprint_line
  // would send, in one go.
  void lprint_pieces_line(std::initializer_list<PrintPiece> pieces);
  int lpos() const { return print_col_; }
  // Ends the printer job (one report copy, one tape). A failure to deliver it throws.
  void end_print_job();
  // The job under way, or the next, is a report: the printer may write it in
  // large pieces rather than line by line (a tape goes out as it is typed).
  // A failure may then show only when a piece or the job's end goes out.
  void hold_print_job();
  // Ends the job under way after a failure elsewhere: what went out stays
  // printed and the next job starts on its own. Never fails.
  void abandon_print_job();
  bool in_print_job() const { return in_print_job_; }

  // ---- Files ----
  // Each returns a file number; operations on it until close.
  int open_text_read(const std::string& name);   // the file must exist
  int create_text(const std::string& name);      // replaced by an empty file
  // Created when missing; open for reading alone where it may not be written.
  int open_records(const std::string& name, int record_length);
  // A file of records replaced by an empty one.
  int create_records(const std::string& name, int record_length);
  // The next item of a text file (up to a comma, blank or line end), as typed.
  std::string read_item(int file);
  double read_number(int file);
  void write_text(int file, std::string_view text);
  // A whole number as the screen writes it, then CR LF.
  void write_number_line(int file, int64_t n);
  // Record n (from 1); bytes past the end of the file read as zeros. Records
  // are read ahead in blocks of kReadAhead bytes, so a pass over a file takes
  // few reads; a block that cannot be read is read record by record, so a
  // record that cannot be read fails in its own turn. A write through the
  // same file number is seen at once; one through another is not.
  void get_record(int file, int64_t n, uint8_t* bytes);
  // The same record where the file holds it, good until the next operation on the file.
  const uint8_t* record_at(int file, int64_t n);
  static constexpr size_t kReadAhead = 64 * 1024;
  void put_record(int file, int64_t n, const uint8_t* bytes);
  int64_t file_size(int file);
  // Cuts a record file to, or extends it with zeros to, the given number of bytes.
  void set_file_size(int file, int64_t bytes);
  // Writes out what is buffered and makes the file durable.
  void sync(int file);
  void close(int file);
  void close_all();
  bool is_open(int file) const { return files_.count(file) != 0; }
  size_t open_files() const { return files_.size(); }
  void kill(const std::string& name);  // the file must exist
  void rename(const std::string& from, const std::string& to);
  void sync_dir();
  bool exists(const std::string& name) { return pc.fs().stat(name).exists; }
  // Fails as a write would when an existing file may not be written (read-only,
  // a directory); a missing one is no failure. Replacing a file by a rename
  // would not notice either by itself.
  void check_writable(const std::string& name);
  pc::FileInfo stat(const std::string& name) { return pc.fs().stat(name); }

  // ---- Failure trapping ----
  void name_handler(Handler h) { handler_ = h; }
  Handler handler() const { return handler_; }
  [[noreturn]] void fail(int code, std::string detail = {}) { throw Failure(code, std::move(detail)); }
  // The failure a system error number (positive) stands for, of the named file.
  [[noreturn]] void fail_system(int err, std::string name) { throw system_failure(err, std::move(name)); }

 private:
  struct File {
    enum Kind { kTextRead, kTextWrite, kRecords } kind;
    std::string name;
    int fd = -1;
    int record_length = 0;
    std::string data;  // text read: the whole file; text write: what is not yet written
    size_t read_pos = 0;
    int64_t write_pos = 0;
    // Records read ahead: the bytes asked for at block_at (the ones past the
    // end of the file as zeros); none while block_at is -1.
    std::vector<uint8_t> block;
    int64_t block_at = -1;
    int64_t single_until = 0;  // records before this one are read one at a time
  };
  File& file(int number);
  int add_file(File f);
  void flush(File& f);
  void put_char(uint8_t ch);
  void new_line();
  bool wrap_due();  // the last column was written and the cursor has not moved since
  void settle();

  std::map<int, File> files_;
  Handler handler_ = Handler::kNone;
  bool wrap_pending_ = false;
  int wrap_page_ = 0, wrap_row_ = 0;
  // Sends text to the printer; a failure abandons the job and throws.
  void send_to_printer(std::string_view text);
  int print_col_ = 1;
  std::string print_line_;  // a line of pieces being put together
  bool in_print_job_ = false;
};

// How a typed line reads as an item; false when it must be refused.
bool parse_text_item(std::string_view line, std::string& out);
// 0 ok, 1 refused, 2 overflow.
int parse_int_item(std::string_view line, int16_t& out);

}  // namespace console

namespace console {
// The frequency in hertz of note number n of a note sequence (1 = C of octave 0).
int note_frequency(int note_number);
}  // namespace console
