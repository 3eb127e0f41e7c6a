#!/usr/bin/env bash
# `proplex --demo DIR` in a real terminal: the folder is made with the sample
# books in it and the program runs there, so that the entries report lists
# the sample units; a second --demo leaves books already there alone.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
sample="$E2E_TMP/new/sample"

e2e_start --demo "$sample" --printer "$E2E_TMP/printed.txt"
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
[ "$(od -An -c "$sample/PXMAXREC.XD" | tr -s ' ')" = " 4 \r \n" ] || e2e_fail "the sample's count: $(od -c "$sample/PXMAXREC.XD")"
[ "$(stat -c %s "$sample/RENT.XD")" = $((4 * 401)) ] || e2e_fail "the sample's records: $(stat -c %s "$sample/RENT.XD") bytes"
e2e_keys Enter
e2e_type 3
e2e_keys Enter
e2e_wait_text "READY TO PRINT? (Y/N)"
e2e_type y
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
for unit in "MAPLE ST 12 A" "MAPLE ST 12 B" "OAK AVE DUPLEX" "LAKE COTTAGE"; do
  grep -q "$unit" "$E2E_TMP/printed.txt" || e2e_fail "the entries report does not list $unit"
done
e2e_exit_via_menu

# Books already there stay as they are.
printf ' 0 \r\n' >"$sample/PXMAXREC.XD"
e2e_tmux kill-session -t e2e
e2e_start --demo "$sample"
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
[ "$(od -An -c "$sample/PXMAXREC.XD" | tr -s ' ')" = " 0 \r \n" ] || e2e_fail "--demo wrote over books"
echo "demo: ok"
