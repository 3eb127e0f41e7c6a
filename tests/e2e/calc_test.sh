#!/usr/bin/env bash
# Main menu item 4 in a real terminal: the calculator pops up over the menu,
# works a calculation, prints its tape to the printer file, and Esc brings
# back a freshly drawn main menu.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
tape="$E2E_TMP/tape.txt"
e2e_start --printer="$tape"

e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
e2e_type 4
e2e_keys Enter

# The window at row 7, column 57.
e2e_wait_at 7 57 "╔═══╡ Calculator ╞═══╗"
e2e_wait_at 24 57 "╚═╡ F7 for Printer ╞═╝"

# Left to right: 2 + 3 * 4 is 20.
e2e_type "2+3*4"
e2e_keys Enter
e2e_wait_at 13 60 "=         20.00"
e2e_wait_at 24 58 "╡(A)nother / (Q)uit╞"

# Another calculation, with the tape on the printer.
e2e_type a
e2e_wait_at 24 58 "═╡ F7 for Printer ╞═"
e2e_check "the window is cleared for another calculation" [ "$(e2e_text_at 13 57 22)" = "║                    ║" ]
e2e_keys F7
e2e_wait_at 24 59 "═════╡ Print ╞═════"
e2e_type "12+30"
e2e_keys Enter
e2e_wait_at 11 60 "=         42.00"
e2e_type q

# Closed: the screen is cleared and the main menu drawn afresh, bar on item 1.
# (A captured row ends at its last character that is not a blank.)
e2e_wait_at 7 57 "            ║"
e2e_check "nothing right of the menu box" [ -z "$(e2e_text_at 7 70 9)" ]
e2e_check "no calculator left on the bottom row" [ -z "$(e2e_row 24)" ]
e2e_wait_text " 4) CALCULATOR"

# The tape went to the printer file when the calculator closed.
want_entry=$(printf '%8s+  %13s\r' "" "30.00")
want_total=$(printf '%8s= %14s *\r' "" "42.00")
e2e_check "tape entry line" grep -qF -- "$want_entry" "$tape"
e2e_check "tape total line" grep -qF -- "$want_total" "$tape"

# Esc from an entry closes it too; then leave the program.
e2e_type 4
e2e_keys Enter
e2e_wait_at 7 61 "╡ Calculator ╞"
e2e_type "77"
e2e_keys Escape
e2e_wait_at 7 57 "            ║"
e2e_check "closed by Esc" [ -z "$(e2e_row 24)" ]
e2e_type 6
e2e_keys Enter
e2e_wait_text "PRESS ANY KEY TO ENTER DOS..."
e2e_keys Enter
e2e_wait_exit
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
echo "ok"
