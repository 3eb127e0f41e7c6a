#!/usr/bin/env bash
# The window around the screen, in a real terminal: its title names the
# books while the program runs ("Proplex - maple", a closed year "Proplex -
# maple 2026 (closed, read-only)") and the shell's title comes back at the
# end, after SIGTERM and while Ctrl+Z has stopped it; in a window larger than
# 80x25 the screen stands in the middle, the margins blank on black, and a
# resize puts it in the middle again; --no-center keeps the top left corner.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
title() { e2e_tmux display -p -t e2e '#{pane_title}'; }
wait_title() { e2e_wait_output "$1: the title" "$2" title; }  # DESCRIPTION TITLE

# ---- The title: the books' folder maple, and its closed year 2026 ----
e2e_put_one_unit "$E2E_DATA/maple"
e2e_put_one_unit "$E2E_DATA/maple/2026"
e2e_start_shell
e2e_shell_run "printf '\\033]2;the shell\\033\\\\'; cd maple"
wait_title "the shell's own" "the shell"
e2e_shell_run "$(printf '%q' "$E2E_BIN") 2>/dev/null"
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
wait_title "while the program runs" "Proplex - maple"
# Stopped, the shell has its title back; fg names the books again.
e2e_keys C-z
e2e_wait_text "Stopped"
wait_title "stopped by Ctrl+Z" "the shell"
e2e_shell_run "fg"
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
wait_title "after fg" "Proplex - maple"
e2e_keys Enter
e2e_choose_exit
wait_title "after the end" "the shell"

e2e_shell_run "clear; $(printf '%q' "$E2E_BIN") --year 2026 2>/dev/null"
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
wait_title "a closed year" "Proplex - maple 2026 (closed, read-only)"
pid=$(e2e_pid) || e2e_fail "no program for the closed year"
kill -TERM "$pid"
wait_title "after SIGTERM" "the shell"
e2e_tmux kill-server

# ---- Centred: 120x40 puts the first cell at row 8, column 21 ----
# Margins of (W-80)/2 columns and (H-25)/2 rows, rounded down: an odd one
# goes to the right and below.
E2E_COLS=120 E2E_ROWS=40
e2e_put_one_unit "$E2E_DATA"
e2e_start
e2e_wait_at 29 21 "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_at 27 35 "Please Enter Your Choice:"
e2e_wait_at 12 56 "PROPLEX 3.0"
e2e_screen >"$E2E_TMP/screen"
# Nothing of the screen outside its 80x25 cells, which keep their own rows.
row=0
while IFS= read -r line; do
  row=$((row + 1))
  margin=$line
  [ "$row" -ge 8 ] && [ "$row" -le 32 ] && margin="${line:0:20}${line:100}"
  [ -z "${margin// /}" ] || e2e_fail "text in the margin of row $row: $line"
done <"$E2E_TMP/screen"
expect_eq "rows of the window" "$row" 40
for cell in "1 1" "8 20" "8 101" "20 1" "33 60" "40 120"; do
  expect_eq "the margin at $cell" "$(e2e_style_at $cell)" "fg=37 bg=40"
done

# Resized to 100x30: the screen moves to row 3, column 11 at once.
e2e_tmux resize-window -t e2e -x 100 -y 30
e2e_wait_at 22 25 "Please Enter Your Choice:"
e2e_wait_at 7 46 "PROPLEX 3.0"
expect_eq "the old place, left behind" "$(e2e_text_at 27 35 25 | tr -d ' ')" ""
expect_eq "the margin after the resize" "$(e2e_style_at 30 100)" "fg=37 bg=40"
e2e_exit_via_menu
e2e_tmux kill-server

# ---- --no-center: the top left corner, as before ----
e2e_start --no-center
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_at 20 15 "Please Enter Your Choice:"
e2e_exit_via_menu
echo "window_test: all checks passed"
