#!/usr/bin/env bash
# Undo in a real terminal: a delete of the middle unit of three and a change
# of the first, each taken back with U and Y, newest first; after each the
# data files are byte for byte as before that update. F2 picks the second
# of two units with one name, and that one is deleted.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

make_books "$E2E_DATA" 3
# Record 3 takes the name of record 1: two units called UNIT 1.
printf '%-25s' "UNIT 1" | dd of="$E2E_DATA/RENT.XD" bs=1 seek=802 conv=notrunc status=none
at_start=$(snapshot "$E2E_DATA")

prompt="ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
e2e_start
e2e_to_entry
# no_hint: row 24 does not say U = UNDO (the terminal's rows end at their last character).
no_hint() { case "$(e2e_row 24)" in *"U = UNDO"*) return 1 ;; esac; }
e2e_check "no U = UNDO before any update" no_hint

# ---- A change of UNIT 2's tenant ----
e2e_type c
e2e_type "unit 2"; e2e_keys Enter
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
e2e_type y
e2e_keys Enter; e2e_type "NEW TENANT"; e2e_keys Enter
for f in $(seq 3 36); do e2e_keys Enter; done
e2e_wait_at 24 20 "U = UNDO"
after_change=$(snapshot "$E2E_DATA")
[ "$after_change" != "$at_start" ] || e2e_fail "the change wrote nothing"

# ---- F2: the second UNIT 1 (record 3), deleted ----
e2e_type d
e2e_wait_at 24 20 "F2 = LIST OF UNITS"
e2e_keys F2
e2e_wait_text " UNITS "
e2e_keys Down Enter
e2e_wait_at 3 65 "RECORD  3"
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
e2e_type y
e2e_wait_count 2
e2e_wait_at 23 20 "$prompt"
expect_eq "the first UNIT 1 stays" "$(head -c 25 "$E2E_DATA/RENT.XD")" "$(printf '%-25s' 'UNIT 1')"

# ---- U: the delete taken back ----
e2e_type u
e2e_wait_at 23 21 "UNDO THE LAST DELETE OF THIS UNIT? (Y/N)"
expect_eq "the unit shown" "$(e2e_text_at 3 65 9)" "RECORD  3"
e2e_type y
e2e_wait_count 3
e2e_wait_at 23 20 "$prompt"
expect_eq "files after the delete's undo" "$(snapshot "$E2E_DATA")" "$after_change"

# ---- U: the change taken back ----
e2e_type u
e2e_wait_at 23 21 "UNDO THE LAST CHANGE OF THIS UNIT? (Y/N)"
e2e_type y
e2e_wait_at 23 20 "$prompt"
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(snapshot "$E2E_DATA")" = "$at_start" ]; do
  [ "$SECONDS" -le "$deadline" ] || e2e_fail "the files are not as at the start after the change's undo"
  sleep 0.1
done
e2e_check "no U = UNDO once all is taken back" no_hint

# ---- U with nothing left ----
e2e_type u
e2e_wait_at 23 20 "NOTHING TO UNDO. HIT ANY KEY..."
e2e_keys Enter
e2e_wait_at 23 20 "$prompt"
e2e_type e
e2e_exit_via_menu
expect_eq "exit status" "$E2E_STATUS" 0
echo "ok"
