#!/usr/bin/env bash
# An erase killed by SIGKILL at each of its calls that change the disk,
# from the real binary: three units, item 5 and Y, strace attached, and
# Enter runs into a kill at the n-th call of one kind (mkdirat, pwrite64,
# fsync, renameat2, ...), while the copy is kept and while the books are
# erased. Whatever the kill left, a dated folder of the erase's copies
# holds the whole copy or is not there; the next start removes a copy left
# partial and says so below its exit screen; and the books are as before
# the erase or as after it. A first, clean erase under strace -c tells
# which calls it makes and how often.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

calls="mkdir,mkdirat,pwrite64,fsync,fdatasync,fchmod,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat"
erased="$E2E_TMP/share/proplex/erased"
make_books "$E2E_TMP" 3
whole=$(snapshot "$E2E_TMP")  # the books, and what a whole copy holds
printf '' >"$E2E_TMP/empty.RENT.XD"
printf ' 0 \r\n' >"$E2E_TMP/empty.PXMAXREC.XD"
mkdir -p "$E2E_TMP/cleared"
cp "$E2E_TMP/empty.RENT.XD" "$E2E_TMP/cleared/RENT.XD"
cp "$E2E_TMP/empty.PXMAXREC.XD" "$E2E_TMP/cleared/PXMAXREC.XD"
cleared=$(snapshot "$E2E_TMP/cleared")  # the books after the erase

# fresh: the three units in the data folder, no copies kept yet, the
# program started and the erase asked and answered, Enter not yet pressed.
fresh() {
  e2e_tmux kill-server 2>/dev/null
  rm -rf "$E2E_DATA" "$E2E_TMP/share" && mkdir -p "$E2E_DATA"
  cp "$E2E_TMP/RENT.XD" "$E2E_TMP/PXMAXREC.XD" "$E2E_DATA/"
  e2e_start
  to_menu
  e2e_type 5
  e2e_keys Enter
  e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"
  e2e_type Y
}

# copies_whole LABEL: every dated folder of copies holds the books whole.
copies_whole() {
  local d
  for d in "$erased"/*; do
    [ -e "$d" ] || continue
    expect_eq "$1: the copy in $d" "$(snapshot "$d")" "$whole"
  done
}

# ---- A clean erase, counted ----
fresh
e2e_attach -c -o "$E2E_TMP/count.txt" -e trace="$calls"
e2e_keys Enter
e2e_wait_at 20 15 "Please Enter Your Choice: "
kill -INT "$tracer"; wait "$tracer"
expect_eq "books after a clean erase" "$(snapshot "$E2E_DATA")" "$cleared"
expect_eq "copies after a clean erase" "$(ls -A "$erased" | wc -l)" 1
copies_whole "a clean erase"
mapfile -t counted < <(e2e_strace_counts "$E2E_TMP/count.txt")
[ "${#counted[@]}" -gt 0 ] || e2e_fail "strace counted no call of the erase: $(cat "$E2E_TMP/count.txt")"

# ---- A kill at each call ----
kills=0 partials=0 dated=0
for entry in "${counted[@]}"; do
  read -r n name <<<"$entry"
  for ((k = 1; k <= n; k++)); do
    label="$name call $k"
    fresh
    e2e_kill_at "$name" "$k" Enter
    kills=$((kills + 1))
    copies_whole "$label"
    left=$(ls -d "$erased"/.*.partial 2>/dev/null)
    [ -n "$left" ] && partials=$((partials + 1))
    [ -n "$(ls "$erased" 2>/dev/null)" ] && dated=$((dated + 1))
    # The next start clears what the kill left and says so at its end.
    e2e_tmux kill-server 2>/dev/null
    e2e_start
    to_menu
    now=$(snapshot "$E2E_DATA")
    [ "$now" = "$whole" ] || [ "$now" = "$cleared" ] ||
      e2e_fail "$label: the books are neither as before the erase nor as after it: $now"
    e2e_exit_via_menu
    e2e_wait_line "proplex: the books are in $E2E_DATA"
    for p in $left; do
      e2e_wait_line "proplex: an erase's copy that was cut short, never whole, was removed: $p"
      [ -e "$p" ] && e2e_fail "$label: $p is still there"
    done
    [ -z "$(ls -d "$erased"/.*.partial 2>/dev/null)" ] || e2e_fail "$label: a partial copy is left"
    copies_whole "$label, after the next start"
  done
done
[ "$partials" -gt 0 ] || e2e_fail "no kill fell while a copy was partial"
[ "$dated" -gt 0 ] || e2e_fail "no kill fell after a copy was whole"
echo "kills during an erase: $kills (a partial copy left: $partials, a whole copy kept: $dated)"
echo "ok"
