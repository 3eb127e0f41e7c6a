#!/usr/bin/env bash
# Signals and a terminal that goes away, in a real terminal: SIGTERM, SIGHUP
# and SIGINT from outside end the program with the terminal put back (no
# alternate screen, the cursor shown in its usual shape, plain attributes) and
# the books as they were; Ctrl+Z gives the shell a terminal put back the same
# way and fg draws the whole screen again; a pane killed under an interactive
# shell (a hang-up from the kernel and one from the shell, then no terminal)
# ends the program in order; one blocked on a printer that takes nothing
# still ends; a window too small and back shows the screen whole.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
E2E_TERM=screen  # no cursor shape of its own: DECSCUSR, reset by CSI 0 SP q

# One unit, ELM STREET 12, with no amounts; the count 1.
put_books() {
  e2e_put_one_unit
  cp "$E2E_DATA/RENT.XD" "$E2E_TMP/rent.want"
  cp "$E2E_DATA/PXMAXREC.XD" "$E2E_TMP/count.want"
}
books_unchanged() {
  cmp -s "$E2E_DATA/RENT.XD" "$E2E_TMP/rent.want" || e2e_fail "$1: RENT.XD changed"
  cmp -s "$E2E_DATA/PXMAXREC.XD" "$E2E_TMP/count.want" || e2e_fail "$1: PXMAXREC.XD changed"
}

# The sanitizer build's leak check at exit stops every thread under ptrace,
# and a SIGCONT at that moment leaves it waiting for good: the shell sends one
# with its hang-up to a job it sees stopped, and the kernel one to a process
# group orphaned with a stopped member, both of which a terminal that goes
# away brings about. So the runs that lose their terminal go without it; the
# other runs here and in every other test keep it.
no_leak_check=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# running PID: true while the process runs (an orphan's zombie has ended).
running() { [ -d "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
wait_ended() {  # DESCRIPTION PID
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while running "$2"; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "$1: the program never ended"
    sleep 0.05
  done
}

# Records what the program sends to the pane, from now on.
record_output() {
  : >"$E2E_TMP/pane.bin"
  e2e_tmux pipe-pane -o -t e2e "cat >> $(printf '%q' "$E2E_TMP/pane.bin")"
}
# The last cursor shape the pane was told (CSI n SP q), or "none".
last_shape() {
  grep -ao $'\e\[[0-9]* q' "$E2E_TMP/pane.bin" | tail -1 | tr -d '\033' || true
}
wait_shape() {  # DESCRIPTION SHAPE
  e2e_wait_output "$1: the last cursor shape sent" "$2" last_shape
}

# From the title to a new unit's name field in insert mode (the block
# cursor): "OAK" typed, the cursor back at its start, Ins.
into_a_field_in_insert_mode() {
  e2e_new_unit
  e2e_type OAK
  e2e_wait_at 3 20 "OAK"
  e2e_keys Home IC
  wait_shape "insert mode" "[2 q"
}

# The terminal is put back: normal screen, cursor shown and reset, and the
# program's last words on it in plain attributes.
terminal_put_back() {  # DESCRIPTION
  expect_eq "$1: alternate screen" "$(e2e_tmux display -p -t e2e '#{alternate_on}')" 0
  expect_eq "$1: cursor shown" "$(e2e_tmux display -p -t e2e '#{cursor_flag}')" 1
  wait_shape "$1" "[0 q"
  grep -aq $'\e\[?1036r' "$E2E_TMP/pane.bin" || e2e_fail "$1: the Alt key mode was not put back"
}
plain_text_at() {  # DESCRIPTION TEXT
  local row
  row=$(e2e_screen | grep -n -F -- "$2" | head -1 | cut -d: -f1)
  [ -n "$row" ] || e2e_fail "$1: '$2' is not on the screen"
  expect_eq "$1: the look of '$2'" "$(e2e_style_at "$row" 1)" "fg=39 bg=49"
}

# ---- SIGTERM, SIGHUP, SIGINT from outside, in the middle of an add ----
for sig in TERM HUP INT; do
  put_books
  e2e_start
  record_output
  into_a_field_in_insert_mode
  pid=$(e2e_pid) || e2e_fail "SIG$sig: no program"
  kill -s "$sig" "$pid"
  e2e_wait_exit
  expect_eq "SIG$sig: exit status" "$E2E_STATUS" "$((128 + $(kill -l "$sig")))"
  terminal_put_back "SIG$sig"
  e2e_wait_text "proplex: ended by"
  plain_text_at "SIG$sig" "proplex: ended by"
  books_unchanged "SIG$sig"
  e2e_tmux kill-server
done

# ---- Ctrl+Z, then fg ----
put_books
e2e_start_shell
record_output
e2e_shell_run "ASAN_OPTIONS=$(printf '%q' "$no_leak_check") $(printf '%q' "$E2E_BIN") 2>$(printf '%q' "$E2E_TMP/stderr")"
into_a_field_in_insert_mode
e2e_screen >"$E2E_TMP/before"
cursor_before=$(e2e_cursor)
: >"$E2E_TMP/pane.bin"
e2e_keys C-z
e2e_wait_text "Stopped"
terminal_put_back "Ctrl+Z"
# The shell's screen is cleared: what fg shows comes from the program alone.
e2e_shell_run "clear"
e2e_wait_at 1 1 'e2e$'
e2e_shell_run "fg"
e2e_wait_at 1 35 "DATA ENTRY SCREEN"
wait_shape "after fg" "[2 q"
deadline=$((SECONDS + E2E_TIMEOUT))
until e2e_screen | cmp -s - "$E2E_TMP/before"; do
  [ "$SECONDS" -le "$deadline" ] || { diff "$E2E_TMP/before" <(e2e_screen) >&2; e2e_fail "fg did not draw the whole screen again"; }
  sleep 0.1
done
expect_eq "cursor after fg" "$(e2e_cursor)" "$cursor_before"
# Still in the field, still inserting.
e2e_type X
e2e_wait_at 3 20 "XOAK"

# ---- A window too small, and back ----
e2e_screen >"$E2E_TMP/before"
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_text "Proplex needs a window of 80x24; this one is 60x20."
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_at 1 35 "DATA ENTRY SCREEN"
deadline=$((SECONDS + E2E_TIMEOUT))
until e2e_screen | cmp -s - "$E2E_TMP/before"; do
  [ "$SECONDS" -le "$deadline" ] || { diff "$E2E_TMP/before" <(e2e_screen) >&2; e2e_fail "the screen was not drawn whole after the resize"; }
  sleep 0.1
done

# ---- The pane killed under the interactive shell ----
pid=$(e2e_pid) || e2e_fail "no program before the pane was killed"
e2e_tmux new-window -d -t e2e  # keeps the server up
e2e_tmux kill-pane -t e2e:0
# Ended in order, not by the alarm of one stuck (which says nothing): its
# last words on standard error tell which.
wait_ended "the terminal went away" "$pid"
grep -q "proplex: ended by Hangup" "$E2E_TMP/stderr" || e2e_fail "not an orderly end: $(cat "$E2E_TMP/stderr")"
books_unchanged "hang-up"
e2e_tmux kill-server

# ---- Blocked on a printer when the terminal goes away ----
# The printer command reads nothing and does not end (nor at the hang-up):
# the program waits on it with the report's first copy.
put_books
export ASAN_OPTIONS=$no_leak_check  # the tmux server started next hands it on
e2e_start "--printer=|trap '' HUP; echo \$\$ > '$E2E_TMP/printer.pid'; exec sleep 60"
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
e2e_type 2
e2e_keys Enter
e2e_wait_at 15 30 "HOW MANY COPIES?"
e2e_type 2
e2e_keys Enter
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -s "$E2E_TMP/printer.pid" ]; do
  [ "$SECONDS" -le "$deadline" ] || e2e_fail "the printer command never started"
  sleep 0.1
done
pid=$(e2e_pid) || e2e_fail "no program while printing"
e2e_tmux new-window -d -t e2e
e2e_tmux kill-pane -t e2e:0
wait_ended "blocked on its printer when the terminal went away" "$pid"
kill "$(cat "$E2E_TMP/printer.pid")" 2>/dev/null
books_unchanged "blocked on the printer"
echo "signals_test: all checks passed"
