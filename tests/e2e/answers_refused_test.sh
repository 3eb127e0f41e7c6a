#!/usr/bin/env bash
# The arrears, the tax summary and --each of the real binary refused as the
# other reports and the export refuse, each in one line with its status:
# books another copy has open (3), a journal the readers refuse (4, in the
# export's words), books that cannot be read (1), a printer destination
# that cannot be (2) or that fails (1), an amount that is not a number
# before the CSV's first row (1, nothing written), a CSV that cannot be
# written (1). Nothing is printed or written on any of them.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
here=$(cd "$(dirname "$0")" && pwd)

cd "$E2E_TMP" || e2e_fail "no temporary folder"
mkdir -p A B short odd journal out
put_database A
put_database B
put_database short
printf ' 4 \r\n' >short/PXMAXREC.XD
put_database journal
printf 'not a journal' >journal/PROPLEX.JN1
PYTHONPATH="$here" python3 -c "
from answers_lib import *
write_books('odd', [unit(b'ODD 1', rent=100, months=[100]), unit(b'ODD 2', amounts={'REPAIRS': float('nan')})])
" "$E2E_TMP" "$E2E_BIN" || e2e_fail "no books with an amount that is not a number"

# What the export says of the journal, after what it could not do.
run_alone --export csv -d journal
refusal=${err#proplex: cannot export the books: }
if [ "$refusal" = "$err" ] || [ "$status" != 4 ]; then
  e2e_fail "the export of books beside a journal: $status, $err"
fi

check_failure() {  # LABEL STATUS LINE ARGS...
  local label=$1 want_status=$2 want=$3
  shift 3
  rm -f out/*
  run_alone "$@"
  expect_eq "$label: status" "$status" "$want_status"
  case "$err" in
    $want) ;;
    *) e2e_fail "$label: said '$err', want '$want'" ;;
  esac
  [ "$(printf '%s\n' "$err" | grep -vc "^Try 'proplex --help'.$")" = 1 ] || e2e_fail "$label: not one line: $err"
  [ -s "$E2E_TMP/stdout" ] && e2e_fail "$label: something was written: $(head -c 200 "$E2E_TMP/stdout")"
  [ -n "$(ls out)" ] && e2e_fail "$label: something was printed or written: $(ls out)"
  [ -e A/LPT1.TXT ] && e2e_fail "$label: something was printed beside the books"
  return 0
}

# form|what it cannot do|when to do it again
forms=(
  "--print arrears|cannot print the arrears|print"
  "--print tax-summary|cannot print the tax summary|print"
  "--print bookkeeping --each|cannot print the bookkeeping report|print"
  "--print tax-summary --each|cannot print the tax summary|print"
  "--export arrears|cannot export the arrears|export"
  "--export tax-summary|cannot export the tax summary|export"
)
# take_form ENTRY: form, doing and then from it, args the form's words, and
# to where it prints or writes.
take_form() {
  IFS='|' read -r form doing then <<<"$1"
  read -ra args <<<"$form"
  to=(-o "$E2E_TMP/out/x.csv")
  [ "${args[0]}" = --print ] && to=(-p "$E2E_TMP/out/x.lpt")
  return 0
}

for entry in "${forms[@]}"; do
  take_form "$entry"
  check_failure "$form, fewer records than counted" 1 \
    "proplex: $doing of short: RENT.XD holds 3 records, but PXMAXREC.XD counts 4" "${args[@]}" -d A -d short "${to[@]}"
  check_failure "$form, a journal" 4 "proplex: $doing of journal: $refusal" "${args[@]}" -d A -d journal "${to[@]}"
  check_failure "$form, no books" 1 "proplex: $doing of out: no books in $E2E_TMP/out: PXMAXREC.XD is missing" \
    "${args[@]}" -d A -d out
  if [ "${args[0]}" = --print ]; then
    check_failure "$form, a destination that cannot be" 2 \
      "proplex: text: needs the name of a file, as in text:report.txt" \
      "${args[@]}" -d A -d B -p text:
    check_failure "$form, a printer that fails" 1 \
      "proplex: $doing: printer command 'cat >/dev/null; exit 3' ended with exit status 3" \
      "${args[@]}" -d A -d B -p '|cat >/dev/null; exit 3'
  else
    check_failure "$form, an amount that is not a number" 1 \
      "proplex: $doing of odd: record 2: REPAIRS is not an amount" "${args[@]}" -d A -d odd
    check_failure "$form, -o, an amount that is not a number" 1 \
      "proplex: $doing of odd: record 2: REPAIRS is not an amount" "${args[@]}" -d A -d odd "${to[@]}"
    check_failure "$form, a file that cannot be made" 1 \
      "proplex: cannot write $E2E_TMP/out/none/x.csv: No such file or directory" \
      "${args[@]}" -d A -d B -o "$E2E_TMP/out/none/x.csv"
    run_alone "${args[@]}" -d A -d B -o /dev/full
    expect_eq "$form, a full disk: status" "$status" 1
    expect_eq "$form, a full disk: said" "$err" "proplex: cannot write /dev/full: No space left on device"
  fi
done

# Books open in a copy of the program on the screen.
E2E_DATA="$E2E_TMP/B"
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
for entry in "${forms[@]}"; do
  take_form "$entry"
  check_failure "$form, books in use" 3 \
    "proplex: $doing of B: the books are open in another copy of the program (*); $then once it has ended" \
    "${args[@]}" -d A -d B "${to[@]}"
done
to_menu
leave
echo "answers refused: ok"
