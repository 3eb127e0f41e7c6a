#!/usr/bin/env bash
# The printer destinations from the real binary: a CUPS queue of a private
# CUPS server (text and raw), PDF files and a text file, with both reports
# and a calculator tape (and a report printed from the command line), and
# the printer-error paths of a stopped queue, a server that is down and a
# PDF folder that cannot be written.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/books.sh"
support=$(cd "$(dirname "$0")/../support" && pwd)

# The server outlives each run's temporary folder.
cups=$(mktemp -d "${TMPDIR:-/tmp}/proplex-cups.XXXXXX")
stop_cups() { "$support/private_cupsd.sh" stop "$cups"; }
# Each run's e2e_init sets its own cleanup; the server's goes with it.
init() {
  e2e_init "$1"
  trap 'stop_cups; rm -rf "$cups"; e2e_cleanup' EXIT
}
init "$1"
if ! CUPS_SERVER=$("$support/private_cupsd.sh" start "$cups"); then
  echo "SKIP: no CUPS server of our own can run here" >&2
  exit 77
fi
export CUPS_SERVER

# job_arrives N: waits for job N at the test queue.
job_arrives() {
  local deadline=$((SECONDS + 20))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ -e "$cups/jobs/$1.data" ] && return 0
    sleep 0.1
  done
  e2e_fail "job $1 did not arrive"
}

# As text: DC2 and CR dropped (the pages here are plain ASCII).
as_text() { tr -d '\022\r'; }

# A text job's title: its name, the books' folder, when it was printed.
expect_title() {  # DESCRIPTION FILE HEADING
  [[ "$(cat "$2")" =~ ^"$3 - printed "[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}$ ]] ||
    e2e_fail "$1: got '$(cat "$2")', want '$3 - printed YYYY-MM-DD HH:MM'"
}
log_file() { cat "$E2E_TMP/state/proplex/proplex.log" 2>/dev/null; }

# ---- CUPS in text form: one job for each report and for the tape ----
put_database "$E2E_DATA"
e2e_start --printer=cups:proplex-test
to_menu
bookkeeping 1
menu_again
# The job is there while the program runs on.
job_arrives 1
bookkeeping_page | as_text >"$E2E_TMP/want"
cmp "$cups/jobs/1.data" "$E2E_TMP/want" || e2e_fail "the report did not arrive as text"
expect_title "report title" "$cups/jobs/1.title" "Proplex bookkeeping report - data"
entries
menu_again
job_arrives 2
entries_list | as_text >"$E2E_TMP/want"
cmp "$cups/jobs/2.data" "$E2E_TMP/want" || e2e_fail "the entries report did not arrive as text"
expect_title "entries title" "$cups/jobs/2.title" "Proplex entries report - data"
e2e_type 4
e2e_keys Enter
e2e_wait_at 24 57 "╚═╡ F7 for Printer ╞═╝"
e2e_keys F7
e2e_wait_at 24 59 "═════╡ Print ╞═════"
e2e_type "12+30"
e2e_keys Enter
e2e_wait_at 11 60 "=         42.00"
e2e_type q
e2e_wait_text " 4) CALCULATOR"
job_arrives 3
expect_title "tape title" "$cups/jobs/3.title" "Proplex calculator tape - data"
want_tape=$(printf '%11s%13s\n%10s%14s *\n%8s+  %13s\n%8s= %14s *' "" 12.00 "" 12.00 "" 30.00 "" 42.00)
expect_eq "tape" "$(cat "$cups/jobs/3.data")" "$want_tape"
leave
[ ! -e "$cups/jobs/4.data" ] || e2e_fail "a job more than asked for"
e2e_cleanup

# ---- CUPS raw: the bytes as the program sends them ----
init "$1"
put_database "$E2E_DATA"
e2e_start --printer=cups-raw:proplex-test
to_menu
bookkeeping 1
menu_again
job_arrives 4
bookkeeping_page >"$E2E_TMP/want"
cmp "$cups/jobs/4.data" "$E2E_TMP/want" || e2e_fail "the raw job differs from the printer bytes"
leave
e2e_cleanup

# ---- --print to CUPS, without the screen: the job the menus print ----
init "$1"
put_database "$E2E_DATA"
"$E2E_BIN" --print bookkeeping -d "$E2E_DATA" -p cups:proplex-test </dev/null >/dev/null 2>"$E2E_TMP/err" ||
  e2e_fail "--print to CUPS: $(cat "$E2E_TMP/err")"
job_arrives 5
bookkeeping_page | as_text >"$E2E_TMP/want"
cmp "$cups/jobs/5.data" "$E2E_TMP/want" || e2e_fail "--print to CUPS: not the report as text"
expect_title "--print's title" "$cups/jobs/5.title" "Proplex bookkeeping report - data"
e2e_cleanup

# ---- A stopped queue, then a server that is down: the printer error ----
init "$1"
put_database "$E2E_DATA"
PATH=$PATH:/usr/sbin cupsdisable proplex-test || e2e_fail "cannot stop the queue"
e2e_start --printer=cups:proplex-test
to_menu
bookkeeping 1
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
e2e_type x
menu_again
log_file | grep -qF "proplex: printer cups:proplex-test: proplex-test is stopped" ||
  e2e_fail "the log does not say the queue is stopped: $(log_file)"
# The calculator waits for the printer, and a key gives up waiting.
e2e_type 4
e2e_keys Enter
e2e_wait_at 24 57 "╚═╡ F7 for Printer ╞═╝"
e2e_keys F7
e2e_wait_at 24 59 "╡ Turn printer on ╞"
e2e_type x
e2e_keys Escape
e2e_wait_text " 4) CALCULATOR"
stop_cups
bookkeeping 1
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
e2e_type x
menu_again
log_file | grep -qF "proplex: printer cups:proplex-test: cannot reach the server" ||
  e2e_fail "the log does not say the server is down: $(log_file)"
leave
e2e_cleanup

# ---- PDF: a file per job, the printed text in it ----
init "$1"
put_database "$E2E_DATA"
mkdir "$E2E_TMP/pdfs"
e2e_start --printer=pdf:"$E2E_TMP/pdfs" --paper=letter
to_menu
bookkeeping 2
menu_again
entries
menu_again
leave
mapfile -t pdfs < <(cd "$E2E_TMP/pdfs" && ls)
expect_eq "PDF files" "${#pdfs[@]}" 3
for f in "${pdfs[@]}"; do
  expect_eq "pages of $f" "$(pdfinfo "$E2E_TMP/pdfs/$f" | sed -n 's/^Pages: *//p')" 1
  expect_eq "paper of $f" "$(pdfinfo "$E2E_TMP/pdfs/$f" | sed -n 's/^Page size: *//p')" "612 x 792 pts (letter)"
done
case "${pdfs[0]}/${pdfs[1]}/${pdfs[2]}" in
  bookkeeping-report-*/bookkeeping-report-*/entries-report-*) ;;
  *) e2e_fail "PDF names: ${pdfs[*]}" ;;
esac
# The text as printed, each line in its columns.
# The page's footer, below the report's lines, apart.
text=$(pdftotext -fixed 6.02 "$E2E_TMP/pdfs/${pdfs[0]}" - | sed 's/^ *//; s/ *$//' | grep -v '^$')
footer=$(printf '%s\n' "$text" | grep ' - printed ')
text=$(printf '%s\n' "$text" | grep -v ' - printed ')
want=$(bookkeeping_page | as_text | sed 's/^ *//; s/ *$//' | grep -v '^$')
expect_eq "the report's text in its PDF" "$text" "$want"
[[ "$footer" =~ ^"Proplex bookkeeping report - data - printed "[0-9-]{10}\ [0-9:]{5}\ +"page 1 of 1"$ ]] ||
  e2e_fail "the PDF's footer: $footer"
e2e_cleanup

init "$1"
put_database "$E2E_DATA"
e2e_start --printer=pdf:/proc
to_menu
bookkeeping 1
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
e2e_type x
menu_again
leave
e2e_cleanup

# ---- Text: the jobs appended as UTF-8 text ----
init "$1"
put_database "$E2E_DATA"
e2e_start --printer=text:"$E2E_TMP/books.txt"
to_menu
bookkeeping 1
menu_again
entries
menu_again
leave
{ bookkeeping_page; entries_list; } | as_text >"$E2E_TMP/want"
cmp "$E2E_TMP/books.txt" "$E2E_TMP/want" || e2e_fail "the text file differs from the reports as text"
echo "printers_test: all checks passed"
