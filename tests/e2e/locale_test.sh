#!/usr/bin/env bash
# The real binary under a decimal-comma locale (de_DE.UTF-8): 12.50 typed
# into an amount is stored as 12.5 and 3,25 as 3.25, the calculator takes
# 1,5 * 2.25 and shows points, and the printed report has points too.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"

# The machine's own de_DE.UTF-8, or one made for the test from Debian's locales package.
has_comma() { [ "$(LC_ALL=de_DE.UTF-8 locale decimal_point 2>/dev/null)" = "," ]; }
if ! has_comma; then
  export LOCPATH="$E2E_TMP/locales"
  mkdir -p "$LOCPATH"
  localedef -i de_DE -f UTF-8 "$LOCPATH/de_DE.UTF-8" >/dev/null 2>&1
  if ! has_comma; then
    echo "e2e: SKIPPED: no decimal-comma locale here (localedef could not make de_DE.UTF-8)" >&2
    exit "$E2E_SKIP"
  fi
fi
E2E_LOCALE=de_DE.UTF-8

printf ' 0 \r\n' >"$E2E_DATA/PXMAXREC.XD"
: >"$E2E_DATA/RENT.XD"
e2e_start

# ---- An add: other income 12.50, monthly rent 725.25 ----
e2e_new_unit
e2e_type "elm 1"; e2e_keys Enter
for f in 2 3 4 5 6; do e2e_keys Enter; done
e2e_type "12.50"                  # the last decimal leaves the field
e2e_type "3,25"                   # advertising, with the locale's decimal comma
for f in $(seq 9 22); do e2e_keys Enter; done
e2e_type "725.25"
for m in $(seq 1 12); do e2e_keys Enter; done
e2e_type n                        # the print tag; the record is written
e2e_wait_at 23 20 "ADD, CHANGE"
e2e_wait_count 1
expect_eq "other income on the screen" "$(e2e_text_at 10 20 11)" "      12.50"
expect_eq "advertising on the screen" "$(e2e_text_at 11 20 11)" "       3.25"
expect_eq "monthly rent on the screen" "$(e2e_text_at 9 65 11)" "     725.25"
# 12.5 and 725.25 as little-endian doubles at the offsets of OTHERINCOME and MONTHLYRENT.
expect_eq "OTHERINCOME bytes" "$(od -An -tx1 -j168 -N8 "$E2E_DATA/RENT.XD")" " 00 00 00 00 00 00 29 40"
expect_eq "ADVERTISING bytes" "$(od -An -tx1 -j176 -N8 "$E2E_DATA/RENT.XD")" " 00 00 00 00 00 00 0a 40"
expect_eq "MONTHLYRENT bytes" "$(od -An -tx1 -j296 -N8 "$E2E_DATA/RENT.XD")" " 00 00 00 00 00 aa 86 40"
e2e_type e
e2e_wait_text "Please Enter Your Choice:"

# ---- The calculator: 1,5 * 2.25, the comma of the locale and a point ----
e2e_type 4
e2e_keys Enter
e2e_wait_at 7 61 "╡ Calculator ╞"
e2e_type "1,5*2.25"
e2e_keys Enter
e2e_wait_at 11 60 "=          3.38"
expect_eq "first number" "$(e2e_text_at 9 60 15)" "           1.50"
expect_eq "second number" "$(e2e_text_at 10 60 15)" "*          2.25"
e2e_type q
e2e_wait_text " 4) CALCULATOR"

# ---- The bookkeeping report ----
e2e_type 2
e2e_keys Enter
e2e_wait_text "HOW MANY COPIES?"
e2e_type 1
e2e_keys Enter
e2e_wait_text "Please Enter Your Choice:"
printed=$(tr -d '\r' <"$E2E_DATA/LPT1.TXT")
for line in "$(printf 'OTHER INCOME%37s%12s' '' '12.50')" \
            "$(printf 'TOTAL INCOME%52s%12s' '' '12.50')" \
            "$(printf 'CASH FLOW%55s%12s' '' '9.25')"; do
  grep -qxF -- "$line" <<<"$printed" || e2e_fail "the report lacks the line '$line'; it printed:
$printed"
done

e2e_type 6
e2e_keys Enter
e2e_wait_text "PRESS ANY KEY TO ENTER DOS..."
e2e_keys Enter
e2e_wait_exit
expect_eq "exit status" "$E2E_STATUS" 0
echo "ok"
