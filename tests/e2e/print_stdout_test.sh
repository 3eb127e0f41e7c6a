#!/usr/bin/env bash
# -p - from the real binary: --print sends each report to standard output,
# exactly the bytes the printer file gets and nothing else there; the screen
# refuses it at start, its terminal being standard output.
# Not yet among the tests: it runs once the command line keeps "-" as it is
# (host/options.cpp) and the screen's start checks its printer with
# host::check_printer(..., host::PrintingFrom::kScreen); then move it into
# tests/e2e/.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"

# "-" is no file: none is made here, nor beside the books.
cd "$E2E_TMP" || exit 1
books="$E2E_TMP/books"
mkdir -p "$books"
put_database "$books"

for report in bookkeeping entries "unit:pine court"; do
  copies=(--copies 2)
  [ "$report" = entries ] && copies=()
  rm -f "$E2E_TMP/lpt"
  run_alone --print "$report" "${copies[@]}" -d "$books" -p "$E2E_TMP/lpt"
  expect_eq "$report to a file: status" "$status" 0
  run_alone --print "$report" "${copies[@]}" -d "$books" -p -
  expect_eq "$report to standard output: status" "$status" 0
  expect_eq "$report to standard output: said" "$err" ""
  [ -s "$E2E_TMP/stdout" ] || e2e_fail "$report: nothing on standard output"
  cmp -s "$E2E_TMP/stdout" "$E2E_TMP/lpt" || e2e_fail "$report: standard output differs from the printer file"
  [ -e "$books/-" ] || [ -e "$E2E_TMP/-" ] && e2e_fail "$report: a file named - was printed to"
done
# Through a pipe, as a pager or a mail command reads it.
"$E2E_BIN" --print bookkeeping -d "$books" -p - </dev/null 2>"$E2E_TMP/err" | cat >"$E2E_TMP/piped"
expect_eq "through a pipe: status" "${PIPESTATUS[0]}" 0
bookkeeping_page >"$E2E_TMP/want"
cmp -s "$E2E_TMP/piped" "$E2E_TMP/want" || e2e_fail "through a pipe: not the report's bytes"

# The screen: refused before the terminal is taken.
run_alone -d "$books" -p -
expect_eq "the screen with -p -: status" "$status" 2
expect_eq "the screen with -p -: said" "$(grep -v "^Try 'proplex --help'.$" <<<"$err")" \
  "proplex: cannot print to standard output: the screen's terminal is standard output (-p - goes with --print)"
echo "print_stdout_test: all checks passed"
