#!/usr/bin/env bash
# Ctrl+Z where no shell could take the program back, in a real terminal: as
# the pane's own command (the session's leader, as in xterm -e) and under a
# shell without job control (its process group orphaned), Ctrl+Z is a key
# that does nothing. The screen stays as it was (every cell with its
# colours, the cursor, the alternate screen), nothing reaches the terminal
# for it, a key typed next is the field's (not echoed raw), and the program
# ends as usual. Where a shell with job control started it, Ctrl+Z stops it
# and fg draws it again: signals_test.sh and window_test.sh.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# session PID: the session the process belongs to, from /proc.
session_of() { local f; f=$(cat "/proc/$1/stat") && f=${f##*) } && set -- $f && echo "$4"; }
group_of() { local f; f=$(cat "/proc/$1/stat") && f=${f##*) } && set -- $f && echo "$3"; }

for how in leader orphaned; do
  e2e_put_one_unit
  if [ "$how" = leader ]; then e2e_start_leader; else e2e_start; fi
  pid=$(e2e_tmux display -p -t e2e '#{pane_pid}')
  [ "$how" = orphaned ] && { pid=$(e2e_pid) || e2e_fail "$how: no program"; }
  # The set-up is what it says: the leader of its session, or in the group
  # of the shell that leads it.
  if [ "$how" = leader ]; then
    expect_eq "$how: the program leads its session" "$(session_of "$pid")" "$pid"
  else
    expect_eq "$how: the program is in the session leader's group" "$(group_of "$pid")" "$(session_of "$pid")"
  fi

  e2e_new_unit
  e2e_type OAK
  e2e_wait_at 3 20 "OAK"
  e2e_screen_colour >"$E2E_TMP/before"
  cursor_before=$(e2e_cursor)
  : >"$E2E_TMP/pane.bin"
  e2e_tmux pipe-pane -o -t e2e "cat >> $(printf '%q' "$E2E_TMP/pane.bin")"
  e2e_keys C-z
  e2e_type X
  e2e_wait_at 3 20 "OAKX"
  # Row 3 has the X the field took; every other cell is as it was.
  e2e_screen_colour >"$E2E_TMP/after"
  diff <(sed 3d "$E2E_TMP/before") <(sed 3d "$E2E_TMP/after") >&2 || e2e_fail "$how: Ctrl+Z changed the screen"
  expect_eq "$how: the cursor" "$(e2e_cursor)" "$(echo "$cursor_before" | awk '{print $1, $2 + 1, $3}')"
  expect_eq "$how: the alternate screen" "$(e2e_tmux display -p -t e2e '#{alternate_on}')" 1
  e2e_tmux pipe-pane -t e2e
  for seq in $'\e[?1049l' $'\e[?1036r' $'\e[2J' $'\e[0 q'; do
    grep -aqF -- "$seq" "$E2E_TMP/pane.bin" && e2e_fail "$how: Ctrl+Z sent $(printf '%q' "$seq")"
  done
  kill -0 "$pid" 2>/dev/null || e2e_fail "$how: Ctrl+Z ended the program"

  # The unit is added as typed, and the program ends as it always does: with
  # status 0, or as the pane's own command with its closing line.
  for _ in $(seq 36); do e2e_keys Enter; done
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
  e2e_wait_count 2
  expect_eq "$how: the unit added" "$(tail -c 401 "$E2E_DATA/RENT.XD" | head -c 4)" "OAKX"
  e2e_type e
  if [ "$how" = orphaned ]; then
    e2e_exit_via_menu
  else
    e2e_choose_exit
    e2e_wait_output "$how: the pane's end" 1 e2e_tmux display -p -t e2e '#{pane_dead}'
    e2e_wait_text "proplex: the books are in $E2E_DATA"
  fi
  e2e_tmux kill-server
done
echo "ctrl_z_test: all checks passed"
