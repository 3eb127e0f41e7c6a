#!/usr/bin/env bash
# Where the books are, as a table on real folders: --data wins, else
# PROPLEX_DATA, else the current folder. In a folder without books nothing is
# made, before or after an add that met the missing-data-file handler, and
# the last lines say there are none and how to make or find them; ERASE
# FILES makes them in that folder alone, and the last lines then name it.
# One writer still holds while the folder has no books yet: a second copy,
# whichever way it names the folder, is refused and makes nothing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_init "$1"
real_bin=$E2E_BIN
files() { ls -A "$1" | tr '\n' ' '; }

# program CWD DATA ENV_DATA: the program started in CWD with --data DATA and
# PROPLEX_DATA=ENV_DATA, each left out when empty.
program() {
  local args="" env="-u PROPLEX_DATA"
  [ -n "$2" ] && args="--data $(printf '%q' "$2")"
  [ -n "$3" ] && env="PROPLEX_DATA=$(printf '%q' "$3")"
  printf '#!/bin/sh\nexec env %s %q %s "$@"\n' "$env" "$real_bin" "$args" >"$E2E_TMP/program"
  chmod +x "$E2E_TMP/program"
  E2E_BIN="$E2E_TMP/program"
  E2E_DATA=$1
}

to_menu() {
  e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
  e2e_keys Enter
  e2e_wait_text "Please Enter Your Choice:"
}

# label|--data|PROPLEX_DATA|the folder of the books (the program starts in cwd)
row=0
while IFS='|' read -r label data env want; do
  [ -n "$label" ] || continue
  row=$((row + 1))
  root="$E2E_TMP/$row"  # short, so that the lines naming it fit the screen
  mkdir -p "$root/cwd" "$root/data" "$root/env"
  sub() { [ -n "$1" ] && echo "$root/$1"; }
  program "$root/cwd" "$(sub "$data")" "$(sub "$env")"
  books="$root/$want"

  # An add before there are books, then the exit.
  e2e_start
  to_menu
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
  e2e_type a
  e2e_wait_text "DATA FILE NOT FOUND"
  e2e_keys Enter
  e2e_exit_via_menu
  e2e_wait_text "proplex: there are no books in $books"
  e2e_wait_line "proplex: to make them in $books: ERASE FILES on the main menu"
  e2e_wait_text "proplex: to open books kept elsewhere: proplex --data DIR, or PROPLEX_DATA=DIR"
  for f in cwd data env; do expect_eq "$label: files in $f before the erase" "$(files "$root/$f")" ""; done
  e2e_tmux kill-server

  # The erase makes them where the rule says, and nowhere else.
  e2e_start
  to_menu
  e2e_erase
  e2e_exit_via_menu
  e2e_wait_text "proplex: the books are in $books"
  e2e_screen | grep -q "no books" && e2e_fail "$label: the books said missing after the erase"
  for f in cwd data env; do
    want_files=""
    [ "$f" = "$want" ] && want_files="PROPLEX.LCK PXMAXREC.XD RENT.XD "
    expect_eq "$label: files in $f after the erase" "$(files "$root/$f")" "$want_files"
  done
  e2e_tmux kill-server
done <<'CASES'
the current folder|||cwd
PROPLEX_DATA||env|env
--data over PROPLEX_DATA|data|env|data
--data alone|data||data
CASES

# ---- One writer in a folder without books ----
# A copy that gets past the lock but has no terminal ends with status 1; one
# the lock refuses, with status 3. Neither makes a file.
second() {  # CWD ARGS...: runs a second copy there; prints its status
  local cwd=$1
  shift
  (cd "$cwd" && env -u PROPLEX_DATA "$@" </dev/null >/dev/null 2>"$E2E_TMP/second.err")
  echo $?
}
shared="$E2E_TMP/shared"
mkdir -p "$shared" "$E2E_TMP/elsewhere"
expect_eq "a copy with no terminal in a folder without books" "$(second "$shared" "$real_bin")" 1
expect_eq "files after it" "$(files "$shared")" ""
program "$E2E_TMP/elsewhere" "" "$shared"
e2e_start
to_menu
first=$(e2e_pid) || e2e_fail "no process for the first copy"
expect_eq "files while the first copy runs" "$(files "$shared")" ""
for way in "in the folder|$shared|" "by --data|$E2E_TMP/elsewhere|--data $shared" \
    "by PROPLEX_DATA|$E2E_TMP/elsewhere|PROPLEX_DATA=$shared"; do
  IFS='|' read -r label cwd arg <<<"$way"
  case "$arg" in
    --data*) status=$(second "$cwd" "$real_bin" --data "$shared") ;;
    PROPLEX_DATA=*) status=$(second "$cwd" env "$arg" "$real_bin") ;;
    *) status=$(second "$cwd" "$real_bin") ;;
  esac
  expect_eq "a second copy $label: status" "$status" 3
  grep -q "open in another copy of the program (process $first of " "$E2E_TMP/second.err" ||
    e2e_fail "a second copy $label was not told where: $(cat "$E2E_TMP/second.err")"
  expect_eq "files after a second copy $label" "$(files "$shared")" ""
done
# The erase makes the lock file with the books: still one writer.
e2e_erase
expect_eq "files the erase made" "$(files "$shared")" "PROPLEX.LCK PXMAXREC.XD RENT.XD "
expect_eq "a second copy after the erase" "$(second "$shared" "$real_bin")" 3
e2e_exit_via_menu
expect_eq "a copy once the first has ended" "$(second "$shared" "$real_bin")" 1
echo "books_rule_test: ok"
