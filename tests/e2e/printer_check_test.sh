#!/usr/bin/env bash
# The printer destination checked at start by the real binary, on the
# screen and with --print alike: the year-end PDFs on a fresh home, their
# folders made for the user alone; a destination that cannot take a job
# refused at once with one line and status 2, nothing printed; and, on the
# screen, books that may only be read opened with the default printer file
# beside them, and a failure to print logged with the destination's whole
# path. As root the program runs as uid 65534 where a folder must refuse it.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"

books="$E2E_TMP/books"
mkdir -p "$books"
put_database "$books"
mode_of() { stat -c %a "$1"; }

# ---- The README's year-end commands on a fresh home ----
home="$E2E_TMP/home"
mkdir -p "$home"
for report in bookkeeping entries; do
  HOME=$home run_alone --print "$report" -d "$books" -p 'pdf:~/Documents/2026'
  expect_eq "--print $report to a folder not yet made: status" "$status" 0
  expect_eq "--print $report to a folder not yet made: said" "$err" ""
done
expect_eq "Documents made for the user alone" "$(mode_of "$home/Documents")" 700
expect_eq "2026 made for the user alone" "$(mode_of "$home/Documents/2026")" 700
mapfile -t pdfs < <(cd "$home/Documents/2026" && ls)
expect_eq "PDFs printed there" "${#pdfs[@]}" 2
case "${pdfs[0]}/${pdfs[1]}" in
  bookkeeping-report-*.pdf/entries-report-*.pdf) ;;
  *) e2e_fail "PDF names: ${pdfs[*]}" ;;
esac
pdftotext "$home/Documents/2026/${pdfs[0]}" - | grep -q "RENTAL INCOME AND EXPENSES" ||
  e2e_fail "the bookkeeping report is not in its PDF"

# The screen makes its folder at start, before anything is printed.
E2E_DATA=$books
e2e_start -p "pdf:$E2E_TMP/screen/pdfs"
to_menu
[ -d "$E2E_TMP/screen/pdfs" ] || e2e_fail "the screen did not make its PDF folder at start"
expect_eq "the screen's PDF folder, for the user alone" "$(mode_of "$E2E_TMP/screen/pdfs")" 700
leave
e2e_tmux kill-server

# ---- Refused at start: one line, status 2, on the screen and with --print ----
printf 'x' >"$E2E_TMP/afile"
# refused LABEL DEST LINE [ENV...]: both ways of starting refuse DEST with LINE and print nothing.
refused() {
  local label=$1 dest=$2 want=$3
  shift 3
  for how in --print screen; do
    local args=(-d "$books" -p "$dest")
    [ "$how" = --print ] && args=(--print entries "${args[@]}")
    rm -f "$books/LPT1.TXT"
    env "$@" "$E2E_BIN" "${args[@]}" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
    status=$?
    err=$(grep -v "^Try 'proplex --help'.$" "$E2E_TMP/stderr")
    expect_eq "$label, $how: status" "$status" 2
    expect_eq "$label, $how: said" "$err" "$want"
    expect_eq "$label, $how: standard output" "$(cat "$E2E_TMP/stdout")" ""
  done
}
refused "a printer file whose folder is not there" "$E2E_TMP/none/lpt" \
  "proplex: cannot print to the file $E2E_TMP/none/lpt: the folder $E2E_TMP/none does not exist"
refused "a text file whose folder is not there" "text:$E2E_TMP/none/books.txt" \
  "proplex: cannot print to the text file $E2E_TMP/none/books.txt: the folder $E2E_TMP/none does not exist"
refused "a PDF folder under a file" "pdf:$E2E_TMP/afile/2026" \
  "proplex: cannot print to PDF files in $E2E_TMP/afile/2026: $E2E_TMP/afile is not a folder"
refused "a command not on PATH" "|lpx -d office" \
  "proplex: cannot print to the command 'lpx -d office': the program lpx is not found on PATH (/usr/bin:/bin)" \
  PATH=/usr/bin:/bin
refused "a CUPS queue without a name" "cups:" \
  "proplex: cannot print to CUPS: 'cups:' names no queue (the default queue is -p cups)"
[ -e "$E2E_TMP/none" ] && e2e_fail "a refused destination made its folder"
# A command whose first word the shell makes something else of is the shell's to run.
run_alone --print entries -d "$books" -p "|LC_ALL=C cat >'$E2E_TMP/piped'"
expect_eq "a command after an assignment: status" "$status" 0
entries_list >"$E2E_TMP/want"
cmp -s "$E2E_TMP/piped" "$E2E_TMP/want" || e2e_fail "the command after an assignment did not get the entries report"

# ---- What an ordinary user may not write ----
e2e_ordinary_user
mkdir -p "$E2E_TMP/ro"
chmod 555 "$E2E_TMP/ro"
chmod 755 "$books"
chmod 644 "$books"/*
for how in --print screen; do
  args=(-d "$books" -p "pdf:$E2E_TMP/ro/2026")
  [ "$how" = --print ] && args=(--print bookkeeping "${args[@]}")
  e2e_as_user "$E2E_BIN" "${args[@]}" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
  status=$?
  expect_eq "a PDF folder under a read-only one, $how: status" "$status" 2
  expect_eq "a PDF folder under a read-only one, $how: said" "$(grep -v "^Try 'proplex --help'.$" "$E2E_TMP/stderr")" \
    "proplex: cannot print to PDF files in $E2E_TMP/ro/2026: the folder $E2E_TMP/ro/2026 cannot be made: Permission denied"
done
[ -e "$E2E_TMP/ro/2026" ] && e2e_fail "a folder was made where the user may not write"

# ---- On the screen: a failure to print names the destination in the log ----
# Books whose folder may not be written (as a closed year's) still open
# with the default printer file beside them, which their jobs cannot open.
mine="$E2E_TMP/mine"
mkdir -p "$mine"
put_database "$mine"
chmod 555 "$mine"
E2E_DATA=$mine
e2e_start
to_menu
entries
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
e2e_type x
menu_again
leave
chmod 755 "$mine"
log=$(cat "$E2E_TMP/state/proplex/proplex.log" 2>/dev/null)
grep -qxF "proplex: printer file '$mine/LPT1.TXT' cannot be opened: Permission denied" <<<"$log" ||
  e2e_fail "the log does not name the printer file by its whole path: $log"
echo "printer_check_test: all checks passed"
