#!/usr/bin/env bash
# A year's close by the real binary: the copy kept byte for byte and
# read-only, the books after it (every amount 0 but the monthly rent, every
# text as it was), the rules (a year to come, the year under way before
# December, a second close, no terminal without --yes), the question on a
# terminal, the closed year printed with
# --year, and kills at moments spread over a close of large books: each
# leaves the books before or after and the copy whole or absent, and the
# same command then finishes the close, saying whether it finished a close
# begun earlier, closed the year or found it closed. A close's journal left
# by a kill is finished by the start beside its own books; beside a data
# file made anew with the same bytes, or with a file at the journal's names
# that is not the program's, the start ends with status 4 and touches nothing.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
command -v python3 >/dev/null || { echo "close_year_test: python3 is not installed" >&2; exit 1; }
# The year that ended: the year under way closes only in December.
year=$(($(date +%Y) - 1))
books="$E2E_TMP/books"
mkdir -p "$books"

run() { run_alone "$@"; }

# check_closed BEFORE_RENT AFTER_RENT: AFTER is BEFORE with every amount of
# each counted record 0 but the monthly rent, and every other byte the same.
check_closed() {
  python3 - "$1" "$2" <<'PY' || e2e_fail "the books after the close are not the books zeroed"
import struct, sys
before, after = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
assert len(before) == len(after), "lengths"
for r in range(len(before) // 401):
    b, a = before[r * 401:(r + 1) * 401], after[r * 401:(r + 1) * 401]
    assert a[:160] == b[:160] and a[400:] == b[400:], "texts or tag of record %d" % (r + 1)
    amounts = struct.unpack("<30d", a[160:400])
    was = struct.unpack("<30d", b[160:400])
    for i, v in enumerate(amounts):
        want = was[i] if i == 17 else 0.0
        assert v == want and str(v) != "-0.0", "record %d amount %d: %r" % (r + 1, i, v)
PY
}

# ---- A close, its copy and its books ----
put_database "$books"
cp "$books/RENT.XD" "$E2E_TMP/rent.before"
cp "$books/PXMAXREC.XD" "$E2E_TMP/count.before"
run --close-year "$year" --yes -d "$books"
expect_eq "close: status" "$status" 0
expect_eq "close: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: $year closed: its books are kept, read-only, in $books/$year; every amount but the monthly rent is now 0"
cmp -s "$books/$year/RENT.XD" "$E2E_TMP/rent.before" || e2e_fail "the kept RENT.XD is not the books before"
cmp -s "$books/$year/PXMAXREC.XD" "$E2E_TMP/count.before" || e2e_fail "the kept PXMAXREC.XD is not the books before"
expect_eq "the kept folder's mode" "$(stat -c %a "$books/$year")" 555
expect_eq "the kept files' modes" "$(stat -c %a "$books/$year/RENT.XD" "$books/$year/PXMAXREC.XD" | tr '\n' ' ')" "444 444 "
check_closed "$E2E_TMP/rent.before" "$books/RENT.XD"
cmp -s "$books/PXMAXREC.XD" "$E2E_TMP/count.before" || e2e_fail "the count changed"
[ -e "$books/PROPLEX.JCY" ] && e2e_fail "the close left its journal"

# The closed year reads as the books were.
run --print bookkeeping --year "$year" -d "$books" -p "$E2E_TMP/year.lpt"
expect_eq "the closed year printed: status" "$status" 0
bookkeeping_page >"$E2E_TMP/want"
cmp -s "$E2E_TMP/year.lpt" "$E2E_TMP/want" || e2e_fail "the closed year's report is not the year's report"

# ---- The rules ----
# Closed again at once: nothing to do.
run --close-year "$year" --yes -d "$books"
expect_eq "closed again at once: status" "$status" 0
expect_eq "closed again at once: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: $year is closed already: its books are kept in $books/$year; nothing was changed"
check_closed "$E2E_TMP/rent.before" "$books/RENT.XD"
# The new year's first rent: January's of the first unit.
printf '\x00\x00\x00\x00\x00\x40\x8f\x40' | dd of="$books/RENT.XD" bs=1 seek=304 conv=notrunc status=none
cp "$books/RENT.XD" "$E2E_TMP/rent.closed"
check_refused() {  # LABEL STATUS LINE ARGS...
  local label=$1 want_status=$2 want=$3
  shift 3
  run "$@"
  expect_eq "$label: status" "$status" "$want_status"
  case "$err" in $want) ;; *) e2e_fail "$label: said '$err', want '$want'" ;; esac
  cmp -s "$books/RENT.XD" "$E2E_TMP/rent.closed" || e2e_fail "$label: the books changed"
}
check_refused "a second close once the new year has begun" 1 \
  "proplex: cannot close $year: $books/$year holds books already (the year was closed before); nothing was changed" \
  --close-year "$year" --yes -d "$books"
check_refused "a year to come" 1 "proplex: cannot close $((year + 2)): it has not begun (this is $((year + 1))); nothing was changed" \
  --close-year $((year + 2)) --yes -d "$books"
# By the machine's own clock (the December close is the unit tests', on a clock they set).
if [ "$(date +%m)" != 12 ]; then
  check_refused "the year under way" 1 \
    "proplex: cannot close $((year + 1)): it has not ended (today is $(date +%F)); the year that ended is $year; nothing was changed" \
    --close-year $((year + 1)) --yes -d "$books"
  [ -e "$books/$((year + 1))" ] && e2e_fail "the year under way, refused, left a folder"
fi
check_refused "no terminal and no --yes" 2 \
  "proplex: option '--close-year' changes the books: with no terminal to ask on, add '--yes'*" \
  --close-year $((year - 1)) -d "$books"
[ -e "$books/$((year - 1))" ] && e2e_fail "a close refused left a folder"
check_refused "books with no count" 1 "proplex: cannot close $((year - 1)): no books in $E2E_TMP: PXMAXREC.XD is missing" \
  --close-year $((year - 1)) --yes -d "$E2E_TMP"

# ---- On a terminal: what it will do, and a question ----
E2E_DATA=$books
e2e_start --close-year $((year - 1))
e2e_wait_text "Close the year? (y/N)"
e2e_screen | grep -q "keep them as they stand, read-only, in $books/$((year - 1))" || e2e_fail "the plan is not shown"
e2e_type n
e2e_keys Enter
e2e_wait_exit
expect_eq "answered no: status" "$E2E_STATUS" 1
[ -e "$books/$((year - 1))" ] && e2e_fail "answered no: a folder was made"
e2e_tmux kill-server 2>/dev/null
e2e_start --close-year $((year - 1))
e2e_wait_text "Close the year? (y/N)"
e2e_type y
e2e_keys Enter
e2e_wait_exit
expect_eq "answered yes: status" "$E2E_STATUS" 0
[ -f "$books/$((year - 1))/RENT.XD" ] || e2e_fail "answered yes: no copy"

# ---- Kills over a close of large books ----
# The books' own work, without the paper, which would take most of the time
# the kills are spread over (close_paper_test.sh kills the close with it).
big="$E2E_TMP/big"
put_units "$big" 20000
cp "$big/RENT.XD" "$E2E_TMP/big.before"
cp "$big/PXMAXREC.XD" "$E2E_TMP/bigcount.before"
# How long a whole close takes, to spread the kills over it.
cp -r "$big" "$E2E_TMP/timing"
t0=$(date +%s%N)
run --close-year "$year" --yes --no-paper -d "$E2E_TMP/timing"
t1=$(date +%s%N)
expect_eq "the timed close: status" "$status" 0
cp "$E2E_TMP/timing/RENT.XD" "$E2E_TMP/big.after"
span_us=$(((t1 - t0) / 1000))
kills=12 before=0 after=0 copies=0
for ((k = 0; k < kills; k++)); do
  chmod -R u+w "$big" 2>/dev/null
  rm -rf "$big" && mkdir -p "$big"
  cp "$E2E_TMP/big.before" "$big/RENT.XD"
  cp "$E2E_TMP/bigcount.before" "$big/PXMAXREC.XD"
  "$E2E_BIN" --close-year "$year" --yes --no-paper -d "$big" </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%06d' $((span_us * k / kills / 1000000)) $((span_us * k / kills % 1000000)))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The books before or after; the copy whole or absent.
  if cmp -s "$big/RENT.XD" "$E2E_TMP/big.before"; then before=$((before + 1))
  elif cmp -s "$big/RENT.XD" "$E2E_TMP/big.after"; then after=$((after + 1))
  elif [ ! -e "$big/PROPLEX.JCY" ]; then e2e_fail "kill $k: the books are neither before nor after, and no journal finishes them"
  fi
  if [ -e "$big/$year" ]; then
    cmp -s "$big/$year/RENT.XD" "$E2E_TMP/big.before" && cmp -s "$big/$year/PXMAXREC.XD" "$E2E_TMP/bigcount.before" ||
      e2e_fail "kill $k: the copy is not whole"
    copies=$((copies + 1))
  fi
  # The same command again finishes the close, and says which it did:
  # finished what was begun (a journal, or the copy made), closed, or nothing.
  kept="$big/$year"
  if [ -e "$big/PROPLEX.JCY" ] || { [ -e "$kept" ] && cmp -s "$big/RENT.XD" "$E2E_TMP/big.before"; }; then
    said="proplex: finished the close of $year begun earlier: its books are kept, read-only, in $kept; every amount but the monthly rent is now 0"
  elif [ -e "$kept" ]; then
    said="proplex: $year is closed already: its books are kept in $kept; nothing was changed"
  else
    said="proplex: $year closed: its books are kept, read-only, in $kept; every amount but the monthly rent is now 0"
  fi
  run --close-year "$year" --yes --no-paper -d "$big"
  expect_eq "kill $k, closed again: status ($err)" "$status" 0
  expect_eq "kill $k, closed again: said" "$(cat "$E2E_TMP/stdout")" "$said"
  cmp -s "$big/RENT.XD" "$E2E_TMP/big.after" || e2e_fail "kill $k: closed again, the books are not the books closed"
  cmp -s "$big/$year/RENT.XD" "$E2E_TMP/big.before" || e2e_fail "kill $k: closed again, the copy is not whole"
done
# ---- A close's journal beside its own books and beside others ----
# killed_close DIR: a close of the three units in DIR killed as it syncs the
# books it has written, its journal in place.
killed_close() {
  chmod -R u+w "$1" 2>/dev/null
  rm -rf "$1" && mkdir -p "$1" && put_database "$1"
  strace -f -q -o /dev/null -e trace=fdatasync -e inject=fdatasync:signal=KILL:when=1 \
    "$E2E_BIN" --close-year "$year" --yes -d "$1" </dev/null >/dev/null 2>&1
  [ -e "$1/PROPLEX.JCY" ] || e2e_fail "the killed close left no journal"
}
# state DIR: every file of the folder itself but the lock (which says who
# took it last), which file it is and its bytes.
state() {
  (cd "$1" && for f in $(ls -A); do
    [ -f "$f" ] && [ "$f" != PROPLEX.LCK ] && echo "$f $(stat -c %i "$f") $(sha256sum <"$f")"
  done)
}
# refused DIR WHAT TOLD: a start in DIR ends with status 4 before the screen,
# says TOLD on standard error, and leaves every file as it was.
refused() {
  local was
  was=$(state "$1")
  (cd "$1" && "$E2E_BIN" </dev/null >/dev/null 2>"$E2E_TMP/err")
  expect_eq "$2: status" "$?" 4
  grep -qF "$3" "$E2E_TMP/err" || e2e_fail "$2: not told: $(cat "$E2E_TMP/err")"
  expect_eq "$2: the files" "$(state "$1")" "$was"
}
command -v strace >/dev/null || e2e_fail "strace is not installed (scripts/deps.sh test installs it)"
# Given again, the close says it finished what was begun; then that it is closed.
dir="$E2E_TMP/again"
killed_close "$dir"
run --close-year "$year" --yes -d "$dir"
expect_eq "a killed close given again: status ($err)" "$status" 0
expect_eq "a killed close given again: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: finished the close of $year begun earlier: its books are kept, read-only, in $dir/$year; every amount but the monthly rent is now 0"
check_closed "$E2E_TMP/rent.before" "$dir/RENT.XD"
run --close-year "$year" --yes -d "$dir"
expect_eq "and again: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: $year is closed already: its books are kept in $dir/$year; nothing was changed"
# Cut short after its copy was made and before its journal: the same.
chmod -R u+w "$dir" 2>/dev/null
rm -rf "$dir" && mkdir -p "$dir/$year" && put_database "$dir" && cp "$dir/RENT.XD" "$dir/PXMAXREC.XD" "$dir/$year/"
run --close-year "$year" --yes -d "$dir"
expect_eq "a close given again after its copy: said ($err)" "$(cat "$E2E_TMP/stdout")" \
  "proplex: finished the close of $year begun earlier: its books are kept, read-only, in $dir/$year; every amount but the monthly rent is now 0"
check_closed "$E2E_TMP/rent.before" "$dir/RENT.XD"
# The close of the year before, cut short, is finished and said before this year's.
dir="$E2E_TMP/before"
chmod -R u+w "$dir" 2>/dev/null
rm -rf "$dir" && mkdir -p "$dir" && put_database "$dir"
strace -f -q -o /dev/null -e trace=fdatasync -e inject=fdatasync:signal=KILL:when=1 \
  "$E2E_BIN" --close-year $((year - 1)) --yes -d "$dir" </dev/null >/dev/null 2>&1
[ -e "$dir/PROPLEX.JCY" ] || e2e_fail "the killed close of the year before left no journal"
run --close-year "$year" --yes -d "$dir"
expect_eq "this year's close after the last one's cut short: status ($err)" "$status" 0
expect_eq "this year's close after the last one's cut short: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: finished the close of $((year - 1)) begun earlier: its books are kept, read-only, in $dir/$((year - 1)); every amount but the monthly rent is now 0
proplex: $year closed: its books are kept, read-only, in $dir/$year; every amount but the monthly rent is now 0"
# Its own books: the start finishes the close.
killed_close "$E2E_DATA"
e2e_tmux kill-server 2>/dev/null
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
[ -e "$E2E_DATA/PROPLEX.JCY" ] && e2e_fail "the start left the close's journal beside its own books"
check_closed "$E2E_TMP/rent.before" "$E2E_DATA/RENT.XD"
e2e_tmux kill-server 2>/dev/null
# Each data file made anew with the same bytes: other files to the journal.
for f in RENT.XD PXMAXREC.XD; do
  dir="$E2E_TMP/other-$f"
  killed_close "$dir"
  cp "$dir/$f" "$dir/$f.new" && mv "$dir/$f.new" "$dir/$f"
  refused "$dir" "$f made anew beside the close's journal" \
    "the close of $year cannot be finished: $f is no longer what it was when the close began"
done
# Files at the journal's names that are not the program's.
dir="$E2E_TMP/foreign" && rm -rf "$dir" && mkdir -p "$dir" && put_database "$dir"
: >"$dir/PROPLEX.JCY"
refused "$dir" "an empty PROPLEX.JCY" "PROPLEX.JCY is not a journal of this program"
rm "$dir/PROPLEX.JCY" && printf 'my notes\n' >"$dir/PROPLEX.JCW"
refused "$dir" "someone's PROPLEX.JCW" "PROPLEX.JCW is not a journal of this program"

echo "close-year kills: $kills over ${span_us} us: books before $before, after $after, mid-way finished by the journal $((kills - before - after)); copy there $copies"
echo "close_year: ok"
