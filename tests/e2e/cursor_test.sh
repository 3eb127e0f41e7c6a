#!/usr/bin/env bash
# The text field's insert and overwrite modes show as different cursor shapes
# in a real terminal: the block and underline sequences reach the pane while
# the program runs, not only when it ends.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
printf ' 0 \r\n' >"$E2E_DATA/PXMAXREC.XD"  # books, so that the add asks its fields
# The pane is recorded before the program starts in it, so that no shape it
# sends is missed: a shape is sent only when it changes.
e2e_start_shell
out="$E2E_TMP/pane.bin"
e2e_tmux pipe-pane -o -t e2e "cat >> $out"
e2e_shell_run "$(printf '%q' "$E2E_BIN")"

# Waits until the pane's output holds the cursor sequence $1 at least $2 times.
wait_shapes() {
  local seq=$1 want=$2 n=0
  for _ in $(seq 1 50); do
    n=$(grep -ao "$seq" "$out" 2>/dev/null | wc -l)
    [ "$n" -ge "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "expected $want of $(printf %q "$seq") in the pane's output, saw $n"
}
block=$'\e\[2 q'
underline=$'\e\[4 q'

e2e_wait_text "PRESS ANY KEY"
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice"
e2e_type 1
e2e_keys Enter
e2e_wait_text "(A/C/D/V/E)"
e2e_type A
wait_shapes "$underline" 1
# Two characters, back to the first, and Ins: the insert shape.
e2e_type XY
e2e_keys Home IC
wait_shapes "$block" 1
# Ins again: back to the overwrite shape.
e2e_keys IC
wait_shapes "$underline" 2
pid=$(e2e_pid)
kill -TERM "$pid"
e2e_wait_text "proplex: ended by Terminated"
echo "cursor shapes: ok"
