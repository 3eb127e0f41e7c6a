#!/usr/bin/env bash
# One copy of the program per folder of books, on the real binary: a second
# copy started while the first has the books says so on standard error,
# naming the first copy's process even where the folder has no books and so
# no lock file yet, exits with status 3 and changes nothing; once the first is killed with
# SIGKILL the books open again. Someone else's file at the journal's name
# stops the start with status 4 and is left as it was.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# ---- Someone else's file at the journal's name ----
printf 'my notes\n' >"$E2E_DATA/PROPLEX.JN1"
(cd "$E2E_DATA" && "$E2E_BIN" </dev/null >/dev/null 2>"$E2E_TMP/err")
expect_eq "status with a foreign journal" "$?" 4
grep -q "^proplex: PROPLEX.JN1 is not a journal of this program" "$E2E_TMP/err" ||
  e2e_fail "foreign journal not told: $(cat "$E2E_TMP/err")"
expect_eq "the foreign file" "$(cat "$E2E_DATA/PROPLEX.JN1")" "my notes"
rm "$E2E_DATA/PROPLEX.JN1"

# ---- A second copy while the first has the books ----
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
first=$(e2e_pid) || e2e_fail "no process for the first copy"
(cd "$E2E_DATA" && "$E2E_BIN" </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err")
expect_eq "second copy status" "$?" 3
grep -qF "proplex: the books in $E2E_DATA are open in another copy of the program (process $first of " \
  "$E2E_TMP/err" || e2e_fail "second copy not told where: $(cat "$E2E_TMP/err")"
expect_eq "second copy's standard output" "$(cat "$E2E_TMP/out")" ""
expect_eq "files after the second copy" "$(cd "$E2E_DATA" && ls -A)" ""

# ---- The first killed: the books open again ----
kill -KILL "$first"
e2e_wait_exit
expect_eq "first copy's status" "$E2E_STATUS" 137
e2e_tmux kill-server
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_at 20 15 "Please Enter Your Choice: "
e2e_type 6
e2e_keys Enter
e2e_wait_text "PRESS ANY KEY TO ENTER DOS..."
e2e_keys Enter
e2e_wait_exit
expect_eq "status after the books opened again" "$E2E_STATUS" 0
echo "books_test: ok"
