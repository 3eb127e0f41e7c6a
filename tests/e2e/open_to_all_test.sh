#!/usr/bin/env bash
# Books in a folder every user may write to (mode 1777 as /tmp, and 0777),
# from the real binary: the screen opens them as read-only books (an add or
# an erase says what may not be written) and says why below its exit
# screen; --print and --export read them and say the same on standard
# error; --close-year, --repair and --demo refuse with status 2. Nothing in
# the folder is written, not even a lock file.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"  # run_alone
source "$(dirname "$0")/books_lib.sh"

print="$E2E_TMP/print"
mkdir -p "$print"
listing() { ls -A "$E2E_DATA" | tr '\n' ' '; }

for mode in 1777 0777; do
  echo "mode $mode"
  rm -rf "$E2E_DATA" && mkdir -p "$E2E_DATA"
  make_books "$E2E_DATA" 3
  chmod "$mode" "$E2E_DATA"
  before=$(snapshot "$E2E_DATA")
  reason="every user may write to $E2E_DATA, so the books there are only read, never written: move them into a folder of your own to change them"

  # ---- The screen ----
  rm -f "$print"/*
  e2e_start -p "$print/LPT1.TXT"
  to_menu
  for command in add erase; do
    case $command in
      add) to_entry; e2e_type A ;;
      erase) e2e_type 5; e2e_keys Enter; e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"; e2e_type Y; e2e_keys Enter ;;
    esac
    expect_trouble "RENT.XD IS READ-ONLY" "NOTHING WAS CHANGED"
  done
  print_entries
  expect_eq "$mode: units in the entries report" "$(grep -c '^UNIT [123] .*\.\.\. YES' "$print/LPT1.TXT")" 3
  e2e_exit_via_menu
  e2e_wait_line "proplex: $reason"
  expect_eq "$mode: the lines below the exit screen" "$(e2e_below_exit_screen | head -2)" \
    "$(printf '%s\n' "proplex: the books are in $E2E_DATA" "proplex: $reason")"
  e2e_tmux kill-server
  expect_eq "$mode: the books after the screen" "$(snapshot "$E2E_DATA")" "$before"
  expect_eq "$mode: the folder after the screen" "$(listing)" "PXMAXREC.XD RENT.XD "

  # ---- Read from the command line, and said ----
  run_alone --print entries -d "$E2E_DATA" -p "$print/cli.txt"
  expect_eq "$mode: --print status" "$status" 0
  expect_eq "$mode: --print said" "$err" "proplex: $reason"
  expect_eq "$mode: units printed" "$(grep -c '^UNIT [123] ' "$print/cli.txt")" 3
  run_alone --export csv -d "$E2E_DATA"
  expect_eq "$mode: --export status" "$status" 0
  expect_eq "$mode: --export said" "$err" "proplex: $reason"
  expect_eq "$mode: rows exported" "$(grep -c '^"\?UNIT [123]' "$E2E_TMP/stdout")" 3

  # ---- The commands that write, refused ----
  run_alone --close-year 2020 --yes -d "$E2E_DATA"
  expect_eq "$mode: --close-year status" "$status" 2
  expect_eq "$mode: --close-year said" "$err" "proplex: cannot close 2020: $reason; nothing was changed"
  run_alone --repair -d "$E2E_DATA"
  expect_eq "$mode: --repair status" "$status" 2
  expect_eq "$mode: --repair said" "$err" "proplex: cannot repair the books: $reason; nothing was changed"
  mkdir -p "$E2E_TMP/open" && chmod "$mode" "$E2E_TMP/open"
  run_alone --demo "$E2E_TMP/open"
  expect_eq "$mode: --demo status" "$status" 2
  expect_eq "$mode: --demo said" "$err" \
    "proplex: cannot make the sample books: every user may write to $E2E_TMP/open, so the books there are only read, never written: move them into a folder of your own to change them; nothing was changed"
  expect_eq "$mode: --demo made nothing" "$(ls -A "$E2E_TMP/open")" ""
  rmdir "$E2E_TMP/open"
  expect_eq "$mode: the books at the end" "$(snapshot "$E2E_DATA")" "$before"
  expect_eq "$mode: the folder at the end" "$(listing)" "PXMAXREC.XD RENT.XD "
done
echo "open_to_all: ok"
