#!/usr/bin/env bash
# A full disk, on the real binary: the books on a small tmpfs that the test
# mounts and fills. An add, a change, a delete and an erase each say that
# the disk is full and that nothing was changed, and the files are byte for
# byte as they were; with room again, an add is whole. The erase with no
# handler in force (first thing after the start) says so too and goes back
# to the main menu, the files as they were. Skipped where no tmpfs can be
# mounted here.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

mount -t tmpfs -o size=256k,mode=0755 proplex-full "$E2E_DATA" 2>/dev/null ||
  { echo "e2e: SKIPPED: cannot mount a tmpfs here (not root, or not allowed)" >&2; exit "$E2E_SKIP"; }
# The program ends before the disk goes, and the disk before the folder.
trap 'e2e_tmux kill-server 2>/dev/null; umount "$E2E_DATA" 2>/dev/null || umount -l "$E2E_DATA"; e2e_cleanup' EXIT

make_books "$E2E_DATA" 3
# Every page of the disk taken: the filler grows until the disk refuses.
dd if=/dev/zero of="$E2E_DATA/FILLER" bs=4096 2>/dev/null
head -c 4096 /dev/zero >"$E2E_DATA/FILLER2" 2>/dev/null
[ "$(stat -f -c %a "$E2E_DATA")" = 0 ] || e2e_fail "the disk still has $(stat -f -c %a "$E2E_DATA") blocks free"

# full COMMAND: COMMAND from data entry on the full disk, the message, the files as they were.
full() {
  echo "row: $1 on a full disk"
  local before
  before=$(snapshot "$E2E_DATA")
  e2e_start
  to_menu
  to_entry
  case $1 in
    add) e2e_type A; enters 36 ;;
    change) find_unit C "UNIT 2"; e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"; e2e_type Y; enters 36 ;;
    delete) find_unit D "UNIT 2"; e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"; e2e_type Y ;;
    erase)  # a search names the handler that the erase then meets
      find_unit V NOWHERE
      e2e_wait_at 15 33 "RECORD NOT FOUND"
      e2e_keys Space
      e2e_wait_at 23 20 "ADD, CHANGE"
      e2e_type E
      e2e_wait_at 20 15 "Please Enter Your Choice: "
      e2e_type 5; e2e_keys Enter; e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"; e2e_type Y; e2e_keys Enter ;;
  esac
  expect_trouble "THE DISK IS FULL" "NOTHING WAS CHANGED"
  leave
  expect_eq "the files after $1" "$(snapshot "$E2E_DATA")" "$before"
  expect_eq "no journal left" "$(cd "$E2E_DATA" && ls -d PROPLEX.JN* 2>/dev/null)" ""
}

for c in add change delete erase; do full $c; done
[ -n "$(ls "$E2E_TMP/share/proplex/erased" 2>/dev/null)" ] || e2e_fail "the erase kept no copy before it met the full disk"

echo "row: erase first thing on a full disk"
before=$(snapshot "$E2E_DATA")
e2e_start
to_menu
e2e_type 5; e2e_keys Enter; e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"; e2e_type Y; e2e_keys Enter
e2e_wait_at 15 35 "THE DISK IS FULL"
e2e_wait_at 16 35 "NOTHING WAS CHANGED"
e2e_keys Space
e2e_wait_at 20 15 "Please Enter Your Choice: "
leave
expect_eq "status after the erase's failure, at the main menu" "$E2E_STATUS" 0
expect_eq "the files after the erase" "$(snapshot "$E2E_DATA")" "$before"
expect_eq "no journal left" "$(cd "$E2E_DATA" && ls -d PROPLEX.JN* 2>/dev/null)" ""

echo "row: add with room again"
rm "$E2E_DATA/FILLER" "$E2E_DATA/FILLER2"
rent_before=$(head -c 1203 "$E2E_DATA/RENT.XD" | sha256sum)
e2e_start
to_menu
to_entry
e2e_type A
enters 36
e2e_wait_at 23 20 "ADD, CHANGE"
e2e_type E
e2e_wait_at 20 15 "Please Enter Your Choice: "
leave
expect_eq "the count after the add" "$(od -An -c "$E2E_DATA/PXMAXREC.XD" | tr -s ' ')" " 4 \r \n"
expect_eq "RENT.XD after the add" "$(stat -c %s "$E2E_DATA/RENT.XD")" 1604
expect_eq "the three units before it" "$(head -c 1203 "$E2E_DATA/RENT.XD" | sha256sum)" "$rent_before"
expect_eq "the new unit's name" "$(tail -c 401 "$E2E_DATA/RENT.XD" | head -c 25)" "XXX                      "
echo "full_disk_test: ok"
