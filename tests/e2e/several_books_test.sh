#!/usr/bin/env bash
# Reports and the CSV of several books, from the real binary: three folders
# whose books differ (three, one and two units, different amounts and
# names, a name in two of them), two and three at a time in every order,
# each read from its own folder: the sums the bookkeeping report prints,
# the names the entries report lists and their order, the pages of the unit
# report, the CSV's rows. The same folder named twice, in any of its
# forms, is refused. What is printed lands in the first books' folder,
# wherever the program is started.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"

cd "$E2E_TMP" || e2e_fail "no temporary folder"
mkdir -p A B C elsewhere
{
  unit "ASH 1" Y 0=100
  unit "ASH 2" Y 0=250 2=100
  unit "SHARED" Y 0=1000 1=25.5
} >A/RENT.XD
printf ' 3 \r\n' >A/PXMAXREC.XD
unit "BIRCH 1" Y 0=9000 6=250 >B/RENT.XD
printf ' 1 \r\n' >B/PXMAXREC.XD
{
  unit "SHARED" Y 0=12000 1=150.25 10=-1234.5
  unit "CEDAR 2" n 1=0.1
  unit "LEFT BEHIND" Y 0=9000  # past the count, as a delete leaves it
} >C/RENT.XD
printf ' 2 \r\n' >C/PXMAXREC.XD

# Each folder's units in order with their rent income as the CSV writes it;
# its rent, other income and expenses in cents.
declare -A units=([A]="ASH 1=100.00|ASH 2=250.00|SHARED=1000.00" [B]="BIRCH 1=9000.00" [C]="SHARED=12000.00|CEDAR 2=0.00")
declare -A rent=([A]=135000 [B]=900000 [C]=1200000)
declare -A other=([A]=2550 [B]=0 [C]=15035)
declare -A spent=([A]=10000 [B]=25000 [C]=-123450)
declare -A shared_rent=([A]=1,000.00 [C]=12,000.00)

# money CENTS: as the report prints it, 1,350.00 and -1,234.50.
money() {
  local c=$1 sign="" whole out=""
  [ "$c" -lt 0 ] && { sign=-; c=$((-c)); }
  whole=$((c / 100))
  while [ "$whole" -ge 1000 ]; do
    out=",$(printf '%03d' $((whole % 1000)))$out"
    whole=$((whole / 1000))
  done
  printf '%s%d%s.%02d' "$sign" "$whole" "$out" $((c % 100))
}
# amounts LABEL FILE: the amount at the end of each line the label begins.
amounts() { grep -a "^$1  " "$2" | tr -d '\r' | awk '{ print $NF }' | tr '\n' ' '; }
# listed FILE: the unit names of the entries report, in order.
listed() { grep -a ' \.\.\.\.' "$1" | cut -c1-25 | sed 's/ *$//' | paste -sd '|'; }

check_order() {  # FOLDERS...
  local label="$*" f r=0 o=0 e=0 want_names="" want_rows="" want_shared="" args=()
  for f in "$@"; do
    args+=(-d "$f")
    r=$((r + rent[$f])) o=$((o + other[$f])) e=$((e + spent[$f]))
    want_names+="${want_names:+|}$(tr '|' '\n' <<<"${units[$f]}" | cut -d= -f1 | paste -sd '|')"
    want_rows+="${want_rows:+|}$(tr '|' '\n' <<<"${units[$f]}" | sed "s/^/$f:/; s/=/:/" | paste -sd '|')"
    [ -n "${shared_rent[$f]:-}" ] && want_shared+="${shared_rent[$f]} "
  done
  rm -f out.lpt
  run_alone --print bookkeeping "${args[@]}" -p "$E2E_TMP/out.lpt"
  expect_eq "$label: bookkeeping status" "$status" 0
  expect_eq "$label: RENTAL INCOME" "$(amounts "RENTAL INCOME" out.lpt)" "$(money $r) "
  expect_eq "$label: TOTAL INCOME" "$(amounts "TOTAL INCOME" out.lpt)" "$(money $((r + o))) "
  expect_eq "$label: TOTAL EXPENSES" "$(amounts "TOTAL EXPENSES" out.lpt)" "$(money $e) "
  expect_eq "$label: CASH FLOW" "$(amounts "CASH FLOW" out.lpt)" "$(money $((r + o - e))) "
  rm -f out.lpt
  run_alone --print entries "${args[@]}" -p "$E2E_TMP/out.lpt"
  expect_eq "$label: entries status" "$status" 0
  expect_eq "$label: the units listed" "$(listed out.lpt)" "$want_names"
  rm -f out.lpt
  run_alone --print unit:SHARED "${args[@]}" -p "$E2E_TMP/out.lpt"
  if [ -z "$want_shared" ]; then
    expect_eq "$label: no unit SHARED: status" "$status" 1
  else
    expect_eq "$label: unit report status" "$status" 0
    expect_eq "$label: the pages of unit SHARED" "$(amounts "RENTAL INCOME" out.lpt)" "$want_shared"
  fi
  run_alone --export csv "${args[@]}"
  expect_eq "$label: CSV status" "$status" 0
  local rows
  rows=$(python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
head = rows[0]
rent = head.index("RENT INCOME *CALC*")
print("|".join(r[0] + ":" + r[1] + ":" + r[rent] for r in rows[1:]))' "$E2E_TMP/stdout") || e2e_fail "$label: the CSV is not CSV"
  expect_eq "$label: the CSV's books, units and rents" "$rows" "$want_rows"
}

for order in "A B" "B A" "A C" "C A" "A B C" "A C B" "B A C" "B C A" "C A B" "C B A"; do
  # shellcheck disable=SC2086
  check_order $order
done

# ---- The same folder twice, in each of its forms ----
ln -s A alias
for twice in "A|A" "A|A/." "A|alias" "A|$E2E_TMP/A/"; do
  first=${twice%%|*} second=${twice#*|}
  for what in "--print bookkeeping" "--export csv"; do
    rm -f A/LPT1.TXT
    # shellcheck disable=SC2086
    run_alone $what -d "$first" -d B -d "$second"
    expect_eq "$first and $second, $what: status" "$status" 2
    expect_eq "$first and $second, $what: said" "$err" \
      "proplex: '$first' and '$second' name the same folder, whose books would count twice: give it once"
    [ -s "$E2E_TMP/stdout" ] && e2e_fail "$first and $second, $what: something was written"
    [ -e A/LPT1.TXT ] && e2e_fail "$first and $second, $what: something was printed"
  done
done

# ---- What is printed lands beside the first books, wherever the program starts ----
cd elsewhere || e2e_fail "no folder elsewhere"
run_alone --print entries -d ../B -d ../A
expect_eq "the default printer file: status" "$status" 0
[ -s ../B/LPT1.TXT ] || e2e_fail "LPT1.TXT is not in the first books' folder"
run_alone --print entries -d ../A -p '|cat > printed.txt'
expect_eq "a command: status" "$status" 0
[ -s ../A/printed.txt ] || e2e_fail "the command did not start in the books' folder"
if command -v pdftotext >/dev/null; then
  run_alone --print entries -d ../C -p pdf
  expect_eq "PDFs: status" "$status" 0
  ls ../C/entries-report-*.pdf >/dev/null 2>&1 || e2e_fail "the PDF is not in the books' folder"
fi
[ -z "$(ls -A .)" ] || e2e_fail "something landed in the folder the program started in: $(ls -A .)"
echo "several books: ok"
