#!/usr/bin/env bash
# Data files that are no files, on the real disk and binary: RENT.XD or
# PXMAXREC.XD a folder, a FIFO, a symbolic link that leads nowhere, a
# device. Each row: the books, a command, the message in place of "DATA FILE
# NOT FOUND", and the files as they were. A FIFO never holds the program:
# neither at the start nor in a command, nor in the export.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

# device NAME: a character device at NAME (the null device), or a link to
# /dev/null where no device can be made here.
device() { mknod "$1" c 1 3 2>/dev/null || ln -s /dev/null "$1"; }

# The books of each row: three units, then one file replaced.
setup() {
  rm -rf "${E2E_DATA:?}" && mkdir -p "$E2E_DATA"
  make_books "$E2E_DATA" 3
  local f="$E2E_DATA/$2"
  rm -f "$f"
  case $1 in
    folder) mkdir "$f"; echo keep >"$f/inside" ;;
    fifo) mkfifo "$f" ;;
    link) ln -s "$E2E_TMP/gone/$2" "$f" ;;
    device) device "$f" ;;
  esac
}

# row KIND FILE COMMAND WHAT: the books of KIND, COMMAND (view, add, delete
# or erase) from the main menu, WHAT on row 15, then the exit.
row() {
  local kind=$1 file=$2 command=$3 what=$4
  echo "row: $file a $kind, $command: $what"
  setup "$kind" "$file"
  local before
  before=$(snapshot "$E2E_DATA")
  e2e_start
  to_menu
  case $command in
    view) to_entry; find_unit V "UNIT 2" ;;
    add) to_entry; e2e_type A ;;       # said at once, before the fields
    delete) to_entry; e2e_type D ;;
    erase) e2e_type 5; e2e_keys Enter; e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"; e2e_type Y; e2e_keys Enter ;;
  esac
  expect_trouble "$what" "NOTHING WAS CHANGED"
  leave
  expect_eq "the files after $command" "$(snapshot "$E2E_DATA")" "$before"
  [ "$kind" = folder ] && expect_eq "what the folder holds" "$(cat "$E2E_DATA/$file/inside")" keep
  expect_eq "no journal left" "$(cd "$E2E_DATA" && ls -d PROPLEX.JN* 2>/dev/null)" ""
}

row folder PXMAXREC.XD view "PXMAXREC.XD IS A FOLDER, NOT A FILE"
row folder RENT.XD view "RENT.XD IS A FOLDER, NOT A FILE"
row folder RENT.XD erase "RENT.XD IS A FOLDER, NOT A FILE"
row fifo PXMAXREC.XD view "PXMAXREC.XD IS NOT AN ORDINARY FILE"
row fifo PXMAXREC.XD add "PXMAXREC.XD IS NOT AN ORDINARY FILE"
row fifo RENT.XD view "RENT.XD IS NOT AN ORDINARY FILE"
row fifo RENT.XD erase "RENT.XD IS NOT AN ORDINARY FILE"
row link PXMAXREC.XD view "PXMAXREC.XD LINKS TO A FILE NOT THERE"
row link RENT.XD view "RENT.XD LINKS TO A FILE NOT THERE"
row link RENT.XD delete "RENT.XD LINKS TO A FILE NOT THERE"
row device RENT.XD view "RENT.XD IS NOT AN ORDINARY FILE"
row device PXMAXREC.XD add "PXMAXREC.XD IS NOT AN ORDINARY FILE"

# A link to books elsewhere is no trouble: they are viewed through it.
setup none RENT.XD
mkdir "$E2E_TMP/elsewhere"
make_books "$E2E_TMP/elsewhere" 3
ln -sf "$E2E_TMP/elsewhere/RENT.XD" "$E2E_DATA/RENT.XD"
e2e_start
to_menu
to_entry
find_unit V "UNIT 2"
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
e2e_type N
e2e_wait_at 15 33 "RECORD NOT FOUND"
e2e_keys Space
e2e_wait_at 23 20 "ADD, CHANGE"
e2e_type E
e2e_wait_at 20 15 "Please Enter Your Choice: "
leave

# The export of books with a FIFO for a count ends with a message.
setup fifo PXMAXREC.XD
(cd "$E2E_DATA" && timeout 10 "$E2E_BIN" --export csv </dev/null >"$E2E_TMP/csv" 2>"$E2E_TMP/err")
expect_eq "export status with a FIFO for a count" "$?" 1
grep -q "^proplex: cannot export the books" "$E2E_TMP/err" || e2e_fail "export not told: $(cat "$E2E_TMP/err")"

# A FIFO at the journal's name is not the program's: refused at the start, left alone.
setup none RENT.XD
make_books "$E2E_DATA" 3
mkfifo "$E2E_DATA/PROPLEX.JN1"
(cd "$E2E_DATA" && timeout 10 "$E2E_BIN" </dev/null >/dev/null 2>"$E2E_TMP/err")
expect_eq "status with a FIFO at the journal's name" "$?" 4
grep -q "^proplex: PROPLEX.JN1 is not a journal of this program" "$E2E_TMP/err" ||
  e2e_fail "FIFO journal not told: $(cat "$E2E_TMP/err")"
[ -p "$E2E_DATA/PROPLEX.JN1" ] || e2e_fail "the FIFO at the journal's name is gone"
echo "bad_files_test: ok"
