#!/usr/bin/env bash
# The lines below the exit screen, from the real binary in tmux: after jobs
# printed to the printer file and an erase, the exit screen stays and under
# it the program names the books' folder, the destination with its job
# count, and the folder of the erase's copy; a printer that fails is told
# with the log that holds its reason; a run that did nothing says only where
# the books are; and a signal leaves the same lines.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"

# row_of TEXT: the row (from 1, of the joined screen) that begins with TEXT.
row_of() { e2e_joined | grep -n -F -- "$1" | head -1 | cut -d: -f1; }
erased="$E2E_TMP/share/proplex/erased"

# ---- Three jobs to the printer file, then an erase ----
put_database "$E2E_DATA"
e2e_start
to_menu
bookkeeping 2
menu_again
entries
menu_again
e2e_erase
copy=$(ls "$erased")
[ "$(wc -l <<<"$copy")" = 1 ] && [ -n "$copy" ] || e2e_fail "one copy of the erased books, not: $copy"
leave
e2e_wait_line "proplex: the erase kept a copy of the books in $erased/$copy"
e2e_joined | grep -q "^ *Version 3.0" || e2e_fail "the exit screen is gone"
lines=$(e2e_below_exit_screen)
want=$(printf '%s\n' "proplex: the books are in $E2E_DATA" \
  "proplex: 3 jobs printed to the file $E2E_DATA/LPT1.TXT" \
  "proplex: the erase kept a copy of the books in $erased/$copy")
expect_eq "the lines below the exit screen" "$lines" "$want"
[ "$(row_of "proplex: the books are in")" -gt "$(row_of "PRESS ANY KEY TO ENTER DOS...")" ] ||
  e2e_fail "the lines are not below the exit screen"
e2e_tmux kill-server

# ---- Nothing done: the books' line alone ----
e2e_start
to_menu
leave
e2e_wait_text "proplex: the books are in $E2E_DATA"
expect_eq "lines of a run that did nothing" "$(e2e_below_exit_screen)" \
  "proplex: the books are in $E2E_DATA"
e2e_tmux kill-server

# ---- A printer that fails: the job and the log ----
put_database "$E2E_DATA"
e2e_start "--printer=|cat > /dev/null; echo no paper >&2; exit 1"
to_menu
bookkeeping 1
e2e_wait_at 15 35 "PRINTER ERROR HAS OCCURED"
e2e_type x
menu_again
leave
log="$E2E_TMP/state/proplex/proplex.log"
e2e_wait_line "proplex: 1 job could not be printed to the command 'cat > /dev/null; echo no paper >&2; exit 1'; the reason is in the log, $log"
grep -q "no paper" "$log" || e2e_fail "the printer's reason is not in the log: $(cat "$log")"
e2e_joined | grep -q "jobs\? printed to" && e2e_fail "a failed job was told as printed"
e2e_tmux kill-server

# ---- A signal: the same lines, then the signal ----
e2e_start
to_menu
bookkeeping 1
menu_again
pid=$(e2e_pid) || e2e_fail "no program to signal"
kill -TERM "$pid"
e2e_wait_exit
expect_eq "status after SIGTERM" "$E2E_STATUS" 143
e2e_wait_text "proplex: ended by"
books=$(row_of "proplex: the books are in $E2E_DATA")
jobs=$(row_of "proplex: 1 job printed to the file $E2E_DATA/LPT1.TXT")
ended=$(row_of "proplex: ended by")
[ -n "$books" ] && [ -n "$jobs" ] && [ "$books" -lt "$jobs" ] && [ "$jobs" -lt "$ended" ] ||
  e2e_fail "after SIGTERM: the books' line ($books), the job's ($jobs), then the signal's ($ended)"
echo "closing_test: ok"
