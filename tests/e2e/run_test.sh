#!/usr/bin/env bash
# A first run as `make run` does it (scripts/run.sh), in a new home: the
# books' folder $XDG_DATA_HOME/proplex/books is made and named to the program
# by PROPLEX_DATA; an add before there are books meets the missing-data-file
# handler at once and makes no file; ERASE FILES makes the books there, a unit added
# is kept, and the last lines name the folder and how the installed program
# opens it. The next run finds the unit. Without the screen, the lines come
# after a report printed, not where the options name another folder or are
# refused; the program's status is the run's.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_init "$1"
real_bin=$E2E_BIN
share="$E2E_TMP/share"
books="$share/proplex/books"

# The program as `make run` starts it, with the test's own data home.
cat >"$E2E_TMP/make-run" <<EOF2
#!/bin/sh
XDG_DATA_HOME=$(printf '%q' "$share") exec bash $(printf '%q' "$here/../../scripts/run.sh") $(printf '%q' "$real_bin") "" "\$@"
EOF2
chmod +x "$E2E_TMP/make-run"
E2E_BIN="$E2E_TMP/make-run"

wait_file_size() {  # FILE BYTES
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  e2e_fail "$1 never held $2 bytes"
}

# ---- The first run: the folder, and nothing in it until the erase ----
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
[ -d "$books" ] || e2e_fail "make run did not make $books"
expect_eq "files in the new folder" "$(ls -A "$books")" ""
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
e2e_type 1
e2e_keys Enter
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
e2e_type a
e2e_wait_text "DATA FILE NOT FOUND"
expect_eq "files after an add without books" "$(ls -A "$books")" ""
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
e2e_erase
expect_eq "files the erase made" "$(ls "$books" | tr '\n' ' ')" "PROPLEX.LCK PXMAXREC.XD RENT.XD "
expect_eq "count file of the new books" "$(od -An -c "$books/PXMAXREC.XD" | tr -s ' ')" " 0 \r \n"
e2e_type 1
e2e_keys Enter
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
e2e_type a
e2e_wait_at 22 65 "Y"
e2e_type "first unit"
for ((i = 0; i < 36; i++)); do e2e_keys Enter; done
wait_file_size "$books/RENT.XD" 401
e2e_wait_at 23 20 "ADD, CHANGE"
expect_eq "count after the add" "$(od -An -c "$books/PXMAXREC.XD" | tr -s ' ')" " 1 \r \n"
e2e_type e
e2e_exit_via_menu
e2e_wait_line "proplex: to open these books with it:"
made_by_run="proplex: make run keeps its books in $books; the installed program uses the current folder
proplex: to open these books with it: proplex -d $books, or PROPLEX_DATA=$books"
expect_eq "the lines below the exit screen" "$(e2e_below_exit_screen)" "proplex: the books are in $books
$made_by_run"

# ---- The next run finds the unit ----
e2e_tmux kill-session -t e2e
e2e_start
e2e_to_entry
e2e_type v
e2e_wait_at 22 65 "Y"
e2e_type "first unit"
e2e_keys Enter
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
expect_eq "record number" "$(e2e_text_at 3 65 9)" "RECORD  1"
expect_eq "unit name" "$(e2e_text_at 3 20 10)" "FIRST UNIT"
e2e_tmux kill-server

# ---- Without the screen: OPTIONS|status|+ for the lines of make run, - for none ----
mkdir -p "$E2E_TMP/other"
while IFS='|' read -r options want_status said; do
  read -r -a args <<<"$options"
  "$E2E_BIN" "${args[@]}" </dev/null >/dev/null 2>"$E2E_TMP/err"
  got=$?
  expect_eq "$options: status ($(cat "$E2E_TMP/err"))" "$got" "$want_status"
  [ "$said" = - ] && said="" || said=$made_by_run
  expect_eq "$options: the lines of make run" "$(grep -F -e "make run" -e "open these books" "$E2E_TMP/err")" "$said"
done <<EOF
--print entries -p $E2E_TMP/entries.lpt|0|+
--print entries -d $E2E_TMP/other -p $E2E_TMP/other.lpt|1|-
--bogus|2|-
EOF
grep -q "FIRST UNIT" "$E2E_TMP/entries.lpt" || e2e_fail "the report of the books make run keeps was not printed"
echo "run: ok"
