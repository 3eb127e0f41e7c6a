#!/usr/bin/env bash
# The printed reports from the real binary: the bookkeeping report of a small
# database appended to a printer file, the entries report piped to a command,
# and a command that fails shown as a printer error.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

source "$(dirname "$0")/books.sh"

# ---- Two copies of the bookkeeping report, appended to a printer file ----
put_database "$E2E_DATA"
printf 'earlier job\r\n' >"$E2E_TMP/printer.out"
e2e_start "--printer=$E2E_TMP/printer.out"
to_menu
e2e_type 2
e2e_keys Enter
e2e_wait_at 15 30 "HOW MANY COPIES?"
e2e_type 2
e2e_keys Enter
menu_again
{ printf 'earlier job\r\n'; bookkeeping_page; bookkeeping_page; } >"$E2E_TMP/want"
cmp "$E2E_TMP/printer.out" "$E2E_TMP/want" || e2e_fail "printer file differs from the two pages"
[ ! -e "$E2E_DATA/LPT1.TXT" ] || e2e_fail "LPT1.TXT written although --printer named a file"
leave
e2e_cleanup

# ---- The default destination, and the entries report through a command ----
e2e_init "$1"
put_database "$E2E_DATA"
e2e_start
to_menu
e2e_type 2
e2e_keys Enter
e2e_wait_at 15 30 "HOW MANY COPIES?"
e2e_type 1
e2e_keys Enter
menu_again
bookkeeping_page >"$E2E_TMP/want"
cmp "$E2E_DATA/LPT1.TXT" "$E2E_TMP/want" || e2e_fail "LPT1.TXT differs from the page"
leave
e2e_cleanup

e2e_init "$1"
put_database "$E2E_DATA"
# Each job runs the command once: the jobs file counts them.
e2e_start "--printer=|cat >> '$E2E_TMP/piped.out'; echo job >> '$E2E_TMP/jobs'"
to_menu
e2e_type 3
e2e_keys Enter
e2e_wait_at 15 30 "READY TO PRINT? (Y/N)"
e2e_type Y
e2e_keys Enter
menu_again
entries_list >"$E2E_TMP/want"
cmp "$E2E_TMP/piped.out" "$E2E_TMP/want" || e2e_fail "piped entries report differs"
expect_eq "commands run" "$(cat "$E2E_TMP/jobs")" "job"
leave
e2e_cleanup

# ---- A command that fails is a printer error ----
e2e_init "$1"
put_database "$E2E_DATA"
e2e_start "--printer=|cat > /dev/null; exit 1"
to_menu
e2e_type 2
e2e_keys Enter
e2e_wait_at 15 30 "HOW MANY COPIES?"
e2e_type 1
e2e_keys Enter
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
expect_eq "key prompt" "$(e2e_text_at 16 35 14)" "HIT ANY KEY..."
e2e_type x
menu_again
leave
echo "report_test: all checks passed"
