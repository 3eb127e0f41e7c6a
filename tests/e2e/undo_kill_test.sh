#!/usr/bin/env bash
# An undo killed by SIGKILL at each of its file system calls: the real
# binary deletes the middle unit of three, U asks, strace is attached, and
# Y runs into a kill at the n-th call of one kind (pwrite64, fsync, rename,
# ...). The next start settles what the kill left: the books are as after
# the delete or as before it (the undo done), never anything else. A first,
# clean undo under strace -c tells which calls it makes and how often.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

calls="pwrite64,fsync,fdatasync,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat"
prompt="ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
make_books "$E2E_TMP" 3
undone=$(snapshot "$E2E_TMP")  # the books as the undo puts them back

# fresh: the three units in the data folder, the program started, the
# delete of UNIT 2 made and U asked; prints the books after the delete.
fresh() {
  e2e_tmux kill-server 2>/dev/null
  rm -rf "$E2E_DATA" && mkdir -p "$E2E_DATA"
  cp "$E2E_TMP/RENT.XD" "$E2E_TMP/PXMAXREC.XD" "$E2E_DATA/"
  e2e_start
  e2e_to_entry
  e2e_type d
  e2e_type "unit 2"; e2e_keys Enter
  e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
  e2e_type y
  e2e_wait_count 2
  e2e_wait_at 23 20 "$prompt"
  e2e_type u
  e2e_wait_at 23 21 "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)"
}

# ---- A clean undo, counted ----
fresh
deleted=$(snapshot "$E2E_DATA")
e2e_attach -c -o "$E2E_TMP/count.txt" -e trace="$calls"
e2e_type y
e2e_wait_count 3
e2e_wait_at 23 20 "$prompt"
kill -INT "$tracer"; wait "$tracer"
expect_eq "books after a clean undo" "$(snapshot "$E2E_DATA")" "$undone"
mapfile -t counted < <(e2e_strace_counts "$E2E_TMP/count.txt")
[ "${#counted[@]}" -gt 0 ] || e2e_fail "strace counted no call of the undo: $(cat "$E2E_TMP/count.txt")"

# ---- A kill at each call ----
kills=0 befores=0 afters=0
for entry in "${counted[@]}"; do
  read -r n name <<<"$entry"
  for ((k = 1; k <= n; k++)); do
    fresh
    e2e_kill_at "$name" "$k" y
    kills=$((kills + 1))
    # The next start settles what the kill left.
    e2e_tmux kill-server 2>/dev/null
    e2e_start
    e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
    now=$(snapshot "$E2E_DATA")
    if [ "$now" = "$deleted" ]; then befores=$((befores + 1))
    elif [ "$now" = "$undone" ]; then afters=$((afters + 1))
    else e2e_fail "$name call $k: the books are neither as after the delete nor as after its undo:
$now"
    fi
  done
done
echo "kills during an undo: $kills (books as before the undo: $befores, as after it: $afters)"
echo "ok"
