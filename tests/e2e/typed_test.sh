#!/usr/bin/env bash
# What is typed or pasted into the text fields of an add, in a real terminal:
# a window title sequence, a clear-screen sequence, bracketed paste marks and
# characters that code page 437 has no form for (the euro, an emoji, a C1
# control) never reach the record as escape bytes or UTF-8, nor act as keys;
# a character it has (e acute) is stored as its code page 437 byte.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

printf ' 0 \r\n' >"$E2E_DATA/PXMAXREC.XD"
: >"$E2E_DATA/RENT.XD"
e2e_start
e2e_new_unit

# A title whose text would answer the question an Esc asks.
e2e_type $'OAK\e]0;NO\a 1'
e2e_wait_at 3 20 "OAK 1"
e2e_keys Enter
e2e_type $'\e[2JJANE\u20ac\u00e9\U0001F600\u009b ROE'
e2e_wait_at 4 20 "JANEé ROE"
e2e_keys Enter
e2e_type $'\e[200~12 MAIN ST\e[201~'
e2e_wait_at 5 20 "12 MAIN ST"
e2e_screen | grep -q "IS THIS OK" && e2e_fail "a sequence acted as the Esc key"
# Every other field by Enter: the unit is added.
for _ in $(seq 34); do e2e_keys Enter; done
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(od -An -c "$E2E_DATA/PXMAXREC.XD")" = "$(printf ' 1 \r\n' | od -An -c)" ]; do
  [ "$SECONDS" -le "$deadline" ] || e2e_fail "the unit was not added"
  sleep 0.1
done
{
  printf '%-25s' "OAK 1"
  printf '%-40s' $'JANE\x82 ROE'
  printf '%-40s%-20s%-20s%-15s' "12 MAIN ST" XXX XXX XXX  # fields left blank
  head -c 240 /dev/zero
  printf Y
} >"$E2E_TMP/want"
cmp "$E2E_DATA/RENT.XD" "$E2E_TMP/want" ||
  { cmp -l "$E2E_DATA/RENT.XD" "$E2E_TMP/want" | head >&2; e2e_fail "the record holds other bytes than typed"; }
e2e_type e
e2e_exit_via_menu
echo "typed_test: all checks passed"
