#!/usr/bin/env bash
# The front end in a real terminal of 80x24, the usual default: the 25-row
# screen shows whole (row 25 joins row 24 where that is blank) on the title,
# the main menu, data entry and the calculator, and every key works; Ctrl+C
# in the middle of a field is a key that the field ignores; a window resized
# from one size too small to another says the new size.
# (A terminal cannot light Caps Lock here: the indicator on 24 rows is
# checked on the real data entry screen by the screen tests.)
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
expect_cursor() {  # DESCRIPTION ROW COL
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ "$(e2e_cursor)" = "$2 $3 1" ] && return 0
    sleep 0.1
  done
  e2e_fail "$1: cursor at $(e2e_cursor), want $2 $3 shown"
}

E2E_ROWS=24
e2e_start

# ---- Title and main menu: every row where the 25-row screen has it ----
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_screen | grep -q "needs a window" && e2e_fail "80x24 was refused"
e2e_keys Enter
e2e_wait_at 5 36 "PROPLEX 3.0"
e2e_wait_at 20 15 "Please Enter Your Choice:"
e2e_check "the clock on row 1" [ -n "$(e2e_text_at 1 72 8 | tr -d ' ')" ]

# ---- Erase: an empty database, its question on row 13 ----
e2e_type 5
e2e_keys Enter
e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"
e2e_type y
e2e_keys Enter
e2e_wait_at 20 15 "Please Enter Your Choice:"

# ---- Data entry: the form, the prompt on row 23, the cursor in the field ----
e2e_type 1
e2e_keys Enter
e2e_wait_at 1 35 "DATA ENTRY SCREEN"
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
expect_eq "last label" "$(e2e_text_at 22 1 9)" "TELEPHONE"
e2e_type a
e2e_wait_at 22 65 "Y"
e2e_type "OAK"
e2e_keys C-c
e2e_type " 1"
e2e_wait_at 3 20 "OAK 1"
expect_cursor "after the typed unit name" 3 25
e2e_pid >/dev/null || e2e_fail "Ctrl+C ended the program"
# Every other field by Enter: the unit is added, nothing of it lost.
for _ in $(seq 36); do e2e_keys Enter; done
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
e2e_wait_count 1
expect_eq "the unit name as typed around Ctrl+C" "$(head -c 5 "$E2E_DATA/RENT.XD")" "OAK 1"
e2e_type e

# ---- The calculator: its window down to row 24 ----
e2e_wait_at 20 15 "Please Enter Your Choice:"
e2e_type 4
e2e_keys Enter
e2e_wait_at 24 57 "╚═╡ F7 for Printer ╞═╝"
e2e_type "9/4"
e2e_keys Enter
e2e_wait_text "=          2.25"
e2e_wait_at 24 58 "╡(A)nother / (Q)uit╞"
e2e_type q
e2e_wait_at 20 15 "Please Enter Your Choice:"

# ---- Too small, then too small another way: the notice follows ----
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_text "Proplex needs a window of 80x24; this one is 70x20."
e2e_tmux resize-window -t e2e -x 60 -y 19
e2e_wait_text "this one is 60x19."
e2e_tmux resize-window -t e2e -x 80 -y 24
e2e_wait_at 20 15 "Please Enter Your Choice:"
e2e_screen | grep -q "needs a window" && e2e_fail "the notice stayed at 80x24"

e2e_type 6
e2e_keys Enter
e2e_wait_text "PRESS ANY KEY"
e2e_keys Enter
e2e_wait_exit
expect_eq "exit status" "$E2E_STATUS" 0
echo "terminal_test: all checks passed"
