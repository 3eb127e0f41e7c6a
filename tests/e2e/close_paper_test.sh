#!/usr/bin/env bash
# A year's close keeps its paper with its books, by the real binary: the
# four reports as PDF and the books as CSV in DIR/YEAR, read-only like the
# copy, made from it (the CSV is the export of the copy, the bookkeeping
# and entries PDFs read as the copy's reports print, the tax summary's line
# 21 is the copy's cash flow, the arrears those of the copy through
# December), the footers naming the books and the year; --no-paper leaves
# none; where no font for PDFs can be found, text files and the reason. A
# close killed at each call that writes, syncs, renames or removes, or at
# moments spread over the close of larger books, and given again, never
# leaves a file of the paper at its name but whole, and then leaves them
# all whole.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
for tool in pdftotext pdfinfo strace unshare python3; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/deps.sh test installs it)"
done
year=$(($(date +%Y) - 1))  # the year that ended: the year under way closes only in December
run() { run_alone "$@"; }
paper=(bookkeeping-report-$year.pdf entries-report-$year.pdf tax-summary-$year.pdf arrears-$year.pdf books-$year.csv)

# fresh DIR: the three units in DIR, nothing else.
fresh() {
  chmod -R u+w "$1" 2>/dev/null
  rm -rf "$1" && mkdir -p "$1" && put_database "$1"
}
# pdf_text FILE: its text, each line in its columns, the footer's time left out.
pdf_text() { pdftotext -fixed 6.02 "$1" - | sed -E 's/ - printed [0-9-]+ [0-9:]+ / - printed /'; }
# listing DIR: each file of DIR with its mode.
listing() { (cd "$1" && stat -c '%n %a' -- * | sort | tr '\n' ' '); }

# ---- A close and its paper ----
books="$E2E_TMP/maple"
fresh "$books"
cp "$books/RENT.XD" "$E2E_TMP/rent.before"
run --close-year "$year" --yes -d "$books"
expect_eq "close: status ($err)" "$status" 0
expect_eq "close: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: $year closed: its books are kept, read-only, in $books/$year; every amount but the monthly rent is now 0"
expect_eq "close: nothing on standard error" "$err" ""
kept="$books/$year"
pdf_listing=$(listing "$kept")
expect_eq "the year's folder" "$pdf_listing" \
  "PXMAXREC.XD 444 RENT.XD 444 arrears-$year.pdf 444 bookkeeping-report-$year.pdf 444 books-$year.csv 444 entries-report-$year.pdf 444 tax-summary-$year.pdf 444 "
expect_eq "the year's folder's mode" "$(stat -c %a "$kept")" 555
ls -A "$books" | grep -q closing && e2e_fail "the copy's scratch folder is left"
# The CSV: the export of the kept copy, byte for byte.
run --export csv -d "$kept"
expect_eq "export of the copy: status ($err)" "$status" 0
cmp -s "$kept/books-$year.csv" "$E2E_TMP/stdout" || e2e_fail "the CSV is not the export of the kept copy"
# The bookkeeping and entries PDFs read as the copy's reports print.
for report in bookkeeping entries; do
  run --print "$report" --year "$year" -d "$books" -p "text:$E2E_TMP/$report.txt"
  expect_eq "$report of the copy: status ($err)" "$status" 0
  want=$(sed 's/^ *//; s/ *$//' "$E2E_TMP/$report.txt" | tr -d '\f' | grep -v '^$')
  got=$(pdf_text "$kept/$report-report-$year.pdf" | grep -v ' - printed ' | sed 's/^ *//; s/ *$//' | tr -d '\f' | grep -v '^$')
  expect_eq "the $report report's PDF" "$got" "$want"
done
# The tax summary's line 21 is the copy's cash flow.
cash=$(grep '^CASH FLOW' "$E2E_TMP/bookkeeping.txt" | awk '{print $NF}')
expect_eq "the copy's cash flow" "$cash" "%-9,978,324.18"
expect_eq "line 21" "$(pdf_text "$kept/tax-summary-$year.pdf" | grep ' INCOME OR LOSS' | awk '{print $(NF-1), $NF}')" "$cash $cash"
expect_eq "line 3" "$(pdf_text "$kept/tax-summary-$year.pdf" | grep ' RENTS RECEIVED' | awk '{print $NF}')" "21,150.25"
# The arrears through December: the one unit with a monthly rent owes all twelve.
arrears=$(pdf_text "$kept/arrears-$year.pdf")
grep -q "DECEMBER $year" <<<"$arrears" || e2e_fail "the arrears are not through December $year: $arrears"
expect_eq "units behind" "$(grep 'UNITS BEHIND' <<<"$arrears" | awk '{print $NF}')" 1
expect_eq "total owed" "$(grep 'TOTAL OWED' <<<"$arrears" | awk '{print $NF}')" "12,000.00"
# Every page's footer names the report, the books and the year.
for f in "${paper[@]:0:4}"; do
  footers=$(pdf_text "$kept/$f" | grep -c " - maple $year - printed ")
  pages=$(pdfinfo "$kept/$f" | sed -n 's/^Pages: *//p')
  expect_eq "$f: a footer on each page" "$footers" "$pages"
done
cmp -s "$kept/RENT.XD" "$E2E_TMP/rent.before" || e2e_fail "the kept RENT.XD is not the books before"

# ---- --no-paper ----
fresh "$books"
run --close-year "$year" --yes --no-paper -d "$books"
expect_eq "--no-paper: status ($err)" "$status" 0
expect_eq "--no-paper: the year's folder" "$(listing "$kept")" "PXMAXREC.XD 444 RENT.XD 444 "

# ---- No font for PDFs: text, and why ----
# The fonts hidden in a mount namespace of the close's own.
fresh "$books"
unshare -m sh -c 'mount -t tmpfs none /usr/share/fonts && exec "$@"' sh \
  "$E2E_BIN" --close-year "$year" --yes -d "$books" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
status=$?
expect_eq "no font: status ($(cat "$E2E_TMP/stderr"))" "$status" 0
expect_eq "no font: said why" "$(cat "$E2E_TMP/stderr")" \
  "proplex: the reports of $year are kept as text, not PDF: no font to print PDFs with: DejaVu Sans Mono is needed (the Debian package fonts-dejavu-core)"
expect_eq "no font: the year's folder" "$(listing "$kept")" \
  "PXMAXREC.XD 444 RENT.XD 444 arrears-$year.txt 444 bookkeeping-report-$year.txt 444 books-$year.csv 444 entries-report-$year.txt 444 tax-summary-$year.txt 444 "
for report in bookkeeping entries; do
  cmp -s "$kept/$report-report-$year.txt" "$E2E_TMP/$report.txt" || e2e_fail "no font: the $report report's text differs"
done
grep -q "21 INCOME OR LOSS .* $cash" "$kept/tax-summary-$year.txt" || e2e_fail "no font: the tax summary's line 21"

# ---- A disk too full for the paper: refused, nothing changed ----
full="$E2E_TMP/full"
mkdir -p "$full"
mount -t tmpfs -o size=128k,mode=0755 proplex-paper "$full" || e2e_fail "cannot mount a tmpfs for a full disk"
trap 'umount "$full" 2>/dev/null || umount -l "$full"; e2e_cleanup' EXIT
put_database "$full"
cp "$full/RENT.XD" "$E2E_TMP/full.before"
# Room for the copy and a report, not for all the paper.
dd if=/dev/zero of="$full/FILLER" bs=4096 2>/dev/null
truncate -s -20K "$full/FILLER"
run --close-year "$year" --yes -d "$full"
expect_eq "a full disk: status" "$status" 1
case "$err" in
  "proplex: cannot close $year: the copy in $full/$year could not be made: "*"No space left on device; nothing was changed") ;;
  *) e2e_fail "a full disk: said '$err'" ;;
esac
cmp -s "$full/RENT.XD" "$E2E_TMP/full.before" || e2e_fail "a full disk: the books changed"
expect_eq "a full disk: what is left" "$(ls -A "$full" | grep -v -e FILLER -e PROPLEX.LCK | tr '\n' ' ')" "PXMAXREC.XD RENT.XD "
rm "$full/FILLER"
run --close-year "$year" --yes -d "$full"
expect_eq "room again: status ($err)" "$status" 0
expect_eq "room again: the year's folder" "$(listing "$full/$year")" "$pdf_listing"

# ---- Killed at every call that changes a file, then given again ----
# What a whole close leaves, to hold each file of the paper to: in a
# folder of the same name, which the footers give.
dir="$E2E_TMP/killed"
fresh "$dir"
run --close-year "$year" --yes -d "$dir"
expect_eq "the whole close: status ($err)" "$status" 0
cp "$dir/RENT.XD" "$E2E_TMP/closed"
want_listing=$(listing "$dir/$year")
for f in "${paper[@]}"; do
  case $f in *.pdf) pdf_text "$dir/$year/$f" ;; *) cat "$dir/$year/$f" ;; esac >"$E2E_TMP/whole-$f"
done
# whole DIR LABEL: the year's folder in DIR, where it is, holds the copy and
# every file of the paper, each whole and read-only.
whole() {
  local f
  [ -e "$1/$year" ] || return 0
  expect_eq "$2: the year's folder" "$(listing "$1/$year")" "$want_listing"
  for f in "${paper[@]}"; do
    case $f in *.pdf) pdf_text "$1/$year/$f" ;; *) cat "$1/$year/$f" ;; esac | cmp -s - "$E2E_TMP/whole-$f" ||
      e2e_fail "$2: $f is not whole"
    expect_eq "$2: $f's mode" "$(stat -c %a "$1/$year/$f")" 444
  done
}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # the leak check cannot run under strace
calls="write pwrite64 fsync fdatasync fchmod mkdirat renameat renameat2 unlinkat"
fresh "$E2E_TMP/count"
strace -f -q -c -o "$E2E_TMP/counts" -e trace="${calls// /,}" "$E2E_BIN" --close-year "$year" --yes -d "$E2E_TMP/count" \
  </dev/null >/dev/null 2>&1
kills=0 with_year=0
for call in $calls; do
  n=$(awk -v c="$call" '$NF == c {print $4}' "$E2E_TMP/counts")
  [ -n "$n" ] || n=0
  for ((k = 1; k <= n; k++)); do
    label="killed at $call $k of $n"
    fresh "$dir"
    strace -f -q -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$k" \
      "$E2E_BIN" --close-year "$year" --yes -d "$dir" </dev/null >/dev/null 2>&1
    kills=$((kills + 1))
    [ -e "$dir/$year" ] && with_year=$((with_year + 1))
    whole "$dir" "$label"
    run --close-year "$year" --yes -d "$dir"
    expect_eq "$label, given again: status ($err)" "$status" 0
    [ -e "$dir/$year" ] || e2e_fail "$label, given again: no year's folder"
    whole "$dir" "$label, given again"
    cmp -s "$dir/RENT.XD" "$E2E_TMP/closed" || e2e_fail "$label, given again: the books are not closed"
    ls -A "$dir" | grep -q closing && e2e_fail "$label, given again: the copy's scratch folder is left"
  done
done
[ "$kills" -ge 40 ] || e2e_fail "only $kills calls to kill at: $(cat "$E2E_TMP/counts")"
echo "close paper kills: $kills calls, the year's folder there after $with_year"
unset ASAN_OPTIONS

# ---- Killed at moments spread over the close of books whose paper takes
# many blocks to write ----
dir="$E2E_TMP/large"
put_units "$E2E_TMP/large.src" 3000
large() { chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir" && cp -r "$E2E_TMP/large.src" "$dir"; }
large
t0=$(date +%s%N)
run --close-year "$year" --yes -d "$dir"
t1=$(date +%s%N)
expect_eq "the large close: status ($err)" "$status" 0
want_listing=$(listing "$dir/$year")
cp "$dir/RENT.XD" "$E2E_TMP/closed"
for f in "${paper[@]}"; do
  case $f in *.pdf) pdf_text "$dir/$year/$f" ;; *) cat "$dir/$year/$f" ;; esac >"$E2E_TMP/whole-$f"
done
span_us=$(((t1 - t0) / 1000))
moments=6
for ((k = 0; k < moments; k++)); do
  label="the large close killed at $k/$moments of ${span_us} us"
  large
  "$E2E_BIN" --close-year "$year" --yes -d "$dir" </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%06d' $((span_us * k / moments / 1000000)) $((span_us * k / moments % 1000000)))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  whole "$dir" "$label"
  run --close-year "$year" --yes -d "$dir"
  expect_eq "$label, given again: status ($err)" "$status" 0
  whole "$dir" "$label, given again"
  cmp -s "$dir/RENT.XD" "$E2E_TMP/closed" || e2e_fail "$label, given again: the books are not closed"
done
echo "close_paper: ok"
