#!/usr/bin/env bash
# The program shell on a real terminal: the title screen, the main menu with
# its running clock and highlight bar, the exit with the exit screen left in
# the terminal, and the terminal given back after
# a stop signal or a window too small.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# ---- Title screen ----
# Empty books, so that the program ends with the one line that names them.
printf ' 0 \r\n' >"$E2E_DATA/PXMAXREC.XD"
: >"$E2E_DATA/RENT.XD"
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
expect_eq "title" "$(e2e_text_at 10 22 14)" "       Proplex"
expect_eq "version" "$(e2e_text_at 11 22 24)" "             Version 3.0"
for cell in "1 1" "2 15" "4 40" "6 63" "7 80"; do
  expect_eq "band at $cell" "$(e2e_style_at $cell)" "fg=93 bg=41"
done
e2e_row 2 | grep -q "^              X" || e2e_fail "no banner letters on row 2"
expect_eq "normal text after the band" "$(e2e_style_at 10 28)" "fg=37 bg=40"

# ---- Main menu ----
e2e_keys Enter
e2e_wait_at 5 36 "PROPLEX 3.0"
expect_eq "top left corner" "$(e2e_text_at 5 13 1)" "╔"
expect_eq "top right corner" "$(e2e_text_at 5 69 1)" "╗"
expect_eq "bottom border" "$(e2e_text_at 19 13 57)" "╚$(printf '═%.0s' $(seq 55))╝"
expect_eq "left side" "$(e2e_text_at 12 13 1)" "║"
items=("DATA ENTRY SCREEN" "PRINT BOOKKEEPING REPORT" "PRINT ENTRIES REPORT" "CALCULATOR" "ERASE FILES" "EXIT TO DOS")
for k in 1 2 3 4 5 6; do
  line=" $k) ${items[$((k - 1))]}"
  expect_eq "item $k" "$(e2e_text_at $((5 + 2 * k)) 14 ${#line})" "$line"
done
expect_eq "prompt" "$(e2e_text_at 20 15 26)" "Please Enter Your Choice: "
expect_eq "prompt mark" "$(e2e_text_at 20 41 1)" "▬"
expect_eq "prompt mark blinks" "$(e2e_style_at 20 41)" "fg=92 bg=40 blink"
expect_eq "menu colour" "$(e2e_style_at 5 13)" "fg=92 bg=40"
expect_eq "bar on item 1" "$(e2e_style_at 7 14)" "fg=30 bg=42"
expect_eq "item 2 not highlighted" "$(e2e_style_at 9 14)" "fg=92 bg=40"
expect_eq "cursor hidden" "$(e2e_cursor | cut -d' ' -f3)" 0

date_text=$(e2e_text_at 1 1 10)
[[ "$date_text" =~ ^[01][0-9]-[0-3][0-9]-[0-9]{4}$ ]] || e2e_fail "date '$date_text'"
today=$(date +%m-%d-%Y)
[ "$date_text" = "$today" ] || [ "$(date +%H%M)" = 0000 ] || e2e_fail "date $date_text is not today, $today"
time1=$(e2e_text_at 1 72 8)
[[ "$time1" =~ ^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] || e2e_fail "time '$time1'"
# The clock runs while no key is pressed.
deadline=$((SECONDS + 5))
while [ "$(e2e_text_at 1 72 8)" = "$time1" ]; do
  [ "$SECONDS" -le "$deadline" ] || e2e_fail "the clock stood still at $time1"
  sleep 0.1
done

# Down, End, Home and Up move the bar; each key arrives as its own sequence.
e2e_keys Down
e2e_wait_at 9 14 " 2) PRINT"
deadline=$((SECONDS + 5))
until [ "$(e2e_style_at 9 14)" = "fg=30 bg=42" ]; do
  [ "$SECONDS" -le "$deadline" ] || e2e_fail "Down did not move the bar to item 2"
  sleep 0.1
done
expect_eq "bar left item 1" "$(e2e_style_at 7 14)" "fg=92 bg=40"
wait_bar() {  # ROW KEYNAME
  local deadline=$((SECONDS + 5))
  until [ "$(e2e_style_at "$1" 14)" = "fg=30 bg=42" ]; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "$2 did not put the bar on row $1"
    sleep 0.1
  done
}
e2e_keys End
wait_bar 17 End
e2e_keys Home
wait_bar 7 Home
e2e_keys Up
wait_bar 17 "Up from item 1"
e2e_keys Escape
e2e_wait_at 5 36 "PROPLEX 3.0"
wait_bar 7 "Esc (a fresh menu)"

# ---- Exit ----
e2e_type 6
wait_bar 17 "digit 6"
e2e_keys Enter
e2e_wait_at 22 1 "PRESS ANY KEY TO ENTER DOS..."
e2e_type x
e2e_wait_exit
expect_eq "exit status" "$E2E_STATUS" 0
# The exit screen stays in the terminal after the program has ended, the
# line naming the books below it and the shell's prompt to come on the row
# after that.
expect_eq "the line below the exit screen" "$(e2e_row 23)" "proplex: the books are in $E2E_DATA"
expect_eq "cursor below the exit screen" "$(e2e_cursor)" "24 1 1"
screen=$(e2e_screen)
grep -q "^PRESS ANY KEY TO ENTER DOS...$" <<<"$screen" || e2e_fail "exit screen not left visible"
grep -q "Version 3.0" <<<"$screen" || e2e_fail "exit screen has no version line"
expect_eq "band left in colour" "$(e2e_style_at 3 1)" "fg=93 bg=41"
e2e_cleanup

# ---- A stop signal gives the terminal back ----
e2e_init "$1"
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_at 5 36 "PROPLEX 3.0"
pid=$(e2e_pid) || e2e_fail "no program process"
kill -TERM "$pid"
e2e_wait_exit
expect_eq "status after SIGTERM" "$E2E_STATUS" 143
e2e_screen | grep -q "PROPLEX 3.0" && e2e_fail "the menu was left on the screen after SIGTERM"
e2e_screen | grep -q "^proplex: ended by Terminated$" || e2e_fail "no word on standard error of the stop"
expect_eq "normal screen back" "$(e2e_tmux display -p -t e2e '#{alternate_on}')" 0
expect_eq "cursor shown again" "$(e2e_tmux display -p -t e2e '#{cursor_flag}')" 1
[ -f "$E2E_TMP/state/proplex/proplex.log" ] || e2e_fail "standard error was not sent to the log while the screen was up"
e2e_cleanup

# ---- A window smaller than 80x24 shows a notice until it is large enough ----
e2e_init "$1"
e2e_start --mono
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_text "needs a window of 80x24"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
# Monochrome: the band is plain text, no colours at all.
expect_eq "mono band" "$(e2e_style_at 2 15)" "fg=39 bg=49 bold"
e2e_keys Enter
e2e_wait_at 5 36 "PROPLEX 3.0"
expect_eq "mono bar is reverse video" "$(e2e_style_at 7 14)" "fg=39 bg=49 reverse"
echo "shell_test: all checks passed"
