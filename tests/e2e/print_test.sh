#!/usr/bin/env bash
# Reports printed from the command line by the real binary with no terminal
# (standard input /dev/null, standard output a file): the pages the menus
# print (books.sh) to a printer file, the default LPT1.TXT, a text file and
# PDFs, from one set of books and from three; several books in one CSV; and
# each failure as one line and its exit status.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"

out="$E2E_TMP/out"
mkdir -p "$out"
run() { run_alone "$@"; }
for b in A B C; do
  mkdir -p "$E2E_TMP/$b"
  put_database "$E2E_TMP/$b"
done
# The three sets of books as one: the units of A, B and C in that order.
mkdir -p "$E2E_TMP/ALL"
cat "$E2E_TMP"/{A,B,C}/RENT.XD >"$E2E_TMP/ALL/RENT.XD"
printf ' 9 \r\n' >"$E2E_TMP/ALL/PXMAXREC.XD"

# ---- One set of books: the bytes of the menus' pages ----
run --print bookkeeping --copies 2 -d "$E2E_TMP/A" -p "$out/lpt"
expect_eq "bookkeeping: status" "$status" 0
expect_eq "bookkeeping: said" "$err" ""
{ bookkeeping_page; bookkeeping_page; } >"$out/want"
cmp -s "$out/lpt" "$out/want" || e2e_fail "two copies of the bookkeeping report differ from the menus' pages"
[ -s "$E2E_TMP/stdout" ] && e2e_fail "--print wrote on standard output"

run --print entries -d "$E2E_TMP/A"
expect_eq "entries to LPT1.TXT: status" "$status" 0
entries_list >"$out/want"
cmp -s "$E2E_TMP/A/LPT1.TXT" "$out/want" || e2e_fail "the entries report in LPT1.TXT differs from the menus' page"
rm -f "$E2E_TMP/A/LPT1.TXT"

crlf $'\x12' "                             RENTAL INCOME AND EXPENSES" "" "PINE COURT               " "" "" \
  "TOTAL INCOME                                                            0.00" "" "EXPENSES" "" \
  "ADVERTISING                                             25.50" "MISCELLANEOUS/OTHER                                      0.10" \
  "" "TOTAL EXPENSES                                                         25.60" "" \
  "CASH FLOW                                                             -25.60" $'\f' >"$out/want"
# The unit as the view finds it: small letters typed as capitals, the blanks after the name the field's own.
for name in "PINE COURT" "pine court" "Pine Court  "; do
  rm -f "$out/unit"
  run --print "unit:$name" -d "$E2E_TMP/A" -p "$out/unit"
  expect_eq "unit report of '$name': status" "$status" 0
  cmp -s "$out/unit" "$out/want" || e2e_fail "the one-unit report of '$name' differs from the view's page"
done

# ---- Three sets of books: as one set holding all their units ----
for report in bookkeeping entries "unit:ELM STREET 12"; do
  for dest in file text pdf; do
    rm -rf "$out/three" "$out/all" && mkdir -p "$out/three" "$out/all"
    case $dest in
      file) three="$out/three/lpt" all="$out/all/lpt" ;;
      text) three="text:$out/three/txt" all="text:$out/all/txt" ;;
      pdf) three="pdf:$out/three" all="pdf:$out/all" ;;
    esac
    run --print "$report" -d "$E2E_TMP/A" -d "$E2E_TMP/B" -d "$E2E_TMP/C" -p "$three"
    expect_eq "$report to $dest from three books: status" "$status" 0
    run --print "$report" -d "$E2E_TMP/ALL" -p "$all"
    expect_eq "$report to $dest from one: status" "$status" 0
    if [ "$dest" = pdf ]; then
      # The text of every page, the footer's time and books left out.
      for side in three all; do
        for f in "$out/$side"/*.pdf; do
          pdftotext -fixed 6.02 "$f" - | sed -E 's/ - .* - printed .*(page [0-9]+ of [0-9]+)/ \1/'
        done >"$out/$side.txt"
      done
      [ -s "$out/three.txt" ] || e2e_fail "$report to pdf: no text"
      cmp -s "$out/three.txt" "$out/all.txt" || e2e_fail "$report to pdf: three books differ from their units in one"
      grep -q "A, B, C - printed" <(pdftotext "$(ls "$out"/three/*.pdf | head -n 1)" -) ||
        e2e_fail "$report to pdf: the footer does not name the three books"
    else
      cmp -s "$out/three/"* "$out/all/"* || e2e_fail "$report to $dest: three books differ from their units in one"
    fi
  done
done
# Each of the two units of that name is printed: two pages.
run --print "unit:ELM STREET 12" -d "$E2E_TMP/A" -d "$E2E_TMP/B" -p "$out/two"
expect_eq "two units of a name: pages" "$(tr -cd '\f' <"$out/two" | wc -c)" 2

# ---- Several books in one CSV ----
run --export csv -d "$E2E_TMP/A" -d "$E2E_TMP/B"
expect_eq "CSV of two books: status" "$status" 0
expect_eq "CSV of two books: header" "$(head -n 1 "$E2E_TMP/stdout" | cut -d, -f1-2)" "BOOKS,UNIT NAME"
expect_eq "CSV of two books: rows" "$(tail -n +2 "$E2E_TMP/stdout" | cut -d, -f1 | tr -d '\r' | sed "s|$E2E_TMP/||" | tr '\n' ' ')" \
  "A A A B B B "
run --export csv -d "$E2E_TMP/A"
expect_eq "CSV of one book: header" "$(head -n 1 "$E2E_TMP/stdout" | cut -d, -f1)" "UNIT NAME"

# ---- Failures: one line and a status ----
mkdir -p "$E2E_TMP/empty" "$E2E_TMP/short"
put_database "$E2E_TMP/short"
printf ' 4 \r\n' >"$E2E_TMP/short/PXMAXREC.XD"
check_failure() {  # LABEL STATUS LINE ARGS...
  local label=$1 want_status=$2 want=$3
  shift 3
  run "$@"
  expect_eq "$label: status" "$status" "$want_status"
  case "$err" in
    $want) ;;
    *) e2e_fail "$label: said '$err', want '$want'" ;;
  esac
  [ "$(printf '%s\n' "$err" | grep -vc "^Try 'proplex --help'.$")" = 1 ] || e2e_fail "$label: not one line: $err"
}
check_failure "no books" 1 "proplex: cannot print the bookkeeping report: no books in $E2E_TMP/empty: PXMAXREC.XD is missing" \
  --print bookkeeping -d "$E2E_TMP/empty"
check_failure "fewer records than counted" 1 \
  "proplex: cannot print the entries report of $E2E_TMP/short: RENT.XD holds 3 records, but PXMAXREC.XD counts 4" \
  --print entries -d "$E2E_TMP/A" -d "$E2E_TMP/short"
check_failure "no such unit" 1 "proplex: cannot print the report of unit 'ASH': no unit is named 'ASH' in the books in $E2E_TMP/A" \
  --print unit:ASH -d "$E2E_TMP/A"
check_failure "a printer file that cannot be written" 1 \
  "proplex: cannot print the entries report: printer file '/dev/full' cannot be written: No space left on device" \
  --print entries -d "$E2E_TMP/A" -p /dev/full
check_failure "a printer command that fails" 1 \
  "proplex: cannot print the bookkeeping report: printer command 'cat >/dev/null; exit 3' ended with exit status 3" \
  --print bookkeeping -d "$E2E_TMP/A" -p '|cat >/dev/null; exit 3'
check_failure "a folder that is not there" 2 \
  "proplex: option '--data' needs a folder that can be used: $E2E_TMP/none: No such file or directory*" \
  --print entries -d "$E2E_TMP/none"
check_failure "a closed year that is not there" 2 \
  "proplex: option '--year' needs a folder that can be used: $E2E_TMP/A/2019: No such file or directory*" \
  --print entries --year 2019 -d "$E2E_TMP/A"
check_failure "a report there is not" 2 \
  "proplex: option '--print' takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not 'all'*" \
  --print all

# Books open in a copy of the program on the screen: refused, said where,
# with the status of books in use.
E2E_DATA="$E2E_TMP/B"
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
check_failure "books in use" 3 \
  "proplex: cannot print the entries report: the books are open in another copy of the program (*); print once it has ended" \
  --print entries -d "$E2E_TMP/B" -p "$out/busy"
[ -e "$out/busy" ] && e2e_fail "books in use: something was printed"
check_failure "books in use, exported" 3 \
  "proplex: cannot export the books: the books are open in another copy of the program (*); export once it has ended" \
  --export csv -d "$E2E_TMP/B"
[ -s "$E2E_TMP/stdout" ] && e2e_fail "books in use: something was exported"
to_menu
leave
echo "print: ok"
