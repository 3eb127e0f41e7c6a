#!/usr/bin/env bash
# Books brought in with --import csv by the real binary. The dry run says
# what it would do and changes nothing (every file's bytes and inode); the
# applied import gives the exported books byte for byte, RENT.XD keeping its
# inode and mode, and keeps the books before where the erase keeps its
# copies; from standard input too, and into a folder without books. The
# refusals: a closed year's folder and books every user may write to
# (status 2), books open in another copy (3), a file at the journal's name
# that is not ours (4), a file with errors (1, every error with its row and
# column, nothing written). Then a kill at each call of an applied import
# that changes the disk (strace): the books as before, as after, or with the
# import's journal standing; the same command, or the next start, finishes
# it, and nothing of it is left beside the books.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
source "$(dirname "$0")/books_lib.sh"
command -v strace >/dev/null || e2e_fail "strace is not installed (scripts/deps.sh test installs it)"
export XDG_DATA_HOME="$E2E_TMP/share"
erased="$XDG_DATA_HOME/proplex/erased"

# state DIR: each file of the folder with its inode, mode and bytes, but the
# lock (which says who took it last).
state() {
  (cd "$1" && for f in $(ls -A); do
    [ -f "$f" ] && [ "$f" != PROPLEX.LCK ] && echo "$f $(stat -c '%i %a' "$f") $(sha256sum <"$f")"
  done)
}
# books_of DIR: the two data files' bytes, and what else is beside them.
books_of() { snapshot "$1"; ls -A "$1" | grep -v -e '^RENT.XD$' -e '^PXMAXREC.XD$' -e '^PROPLEX.LCK$' | tr '\n' ' '; }

# The books to bring in: three units of amounts the screen can type, the
# rent income of each the sum of its months, as every edit stores it; the
# books they replace: five others, two records past their count.
from="$E2E_TMP/from"
mkdir -p "$from"
months() { local m; for ((m = 18; m < 18 + $1; m++)); do printf ' %d=1000' "$m"; done; }
{
  unit "ELM STREET 12" Y 0=12000 1=150.25 2=100 6=250 10=-1234.5 17=1000 $(months 12)
  unit "OAK AVENUE 3" Y 0=9000 12=10000000 15=333.33 $(months 9)
  unit "PINE COURT" y 2=25.5 16=0.1
} >"$from/RENT.XD"
printf ' 3 \r\n' >"$from/PXMAXREC.XD"
run_alone --export csv -d "$from" -o "$E2E_TMP/books.csv"
expect_eq "the export: status" "$status" 0
other="$E2E_TMP/other"
mkdir -p "$other"
make_books "$other" 5
head -c 802 /dev/zero >>"$other/RENT.XD"
books="$E2E_TMP/books"
fresh() { rm -rf "$books" "$XDG_DATA_HOME" && cp -a "$other" "$books"; }
after=$(books_of "$from")

# ---- The dry run: said, and nothing changed ----
fresh
was=$(state "$books")
run_alone --import csv "$E2E_TMP/books.csv" -d "$books"
expect_eq "dry run: status ($err)" "$status" 0
expect_eq "dry run: said" "$(cat "$E2E_TMP/stdout")" "3 units read (rows 2 to 4 of the file)
Against the 5 units of the books now, record by record: 0 added, 2 removed (4 to 5), 3 changed (1 to 3), 0 as they are
TOTAL INCOME 21150.25 (now 3627.50)
TOTAL EXPENSES 9999474.43 (now 0.00)
CASH FLOW -9978324.18 (now 3627.50)
Nothing has been changed: --apply brings the units in."
expect_eq "dry run: the folder" "$(state "$books")" "$was"
[ -e "$XDG_DATA_HOME" ] && e2e_fail "the dry run kept a copy"

# ---- Applied: the exported books byte for byte ----
chmod 640 "$books/RENT.XD"
inode=$(stat -c %i "$books/RENT.XD")
run_alone --import csv "$E2E_TMP/books.csv" -d "$books" --apply
expect_eq "applied: status ($err)" "$status" 0
expect_eq "applied: the books" "$(books_of "$books")" "$after"
expect_eq "applied: RENT.XD's inode and mode" "$(stat -c '%i %a' "$books/RENT.XD")" "$inode 640"
kept=$(sed -n 's/^proplex: the books are the file.s 3 units now; the books before were kept in //p' "$E2E_TMP/stdout")
[ -n "$kept" ] || e2e_fail "applied: where the books before were kept is not said: $(cat "$E2E_TMP/stdout")"
expect_eq "applied: the copy of the books before" "$(snapshot "$kept")" "$(snapshot "$other")"
run_alone --import csv "$E2E_TMP/books.csv" -d "$books" --apply
expect_eq "applied again: said" "$(cat "$E2E_TMP/stdout")" "proplex: the books hold the file's units already; nothing was changed"
# From standard input, into a folder without books.
mkdir -p "$E2E_TMP/new"
"$E2E_BIN" --import csv - -d "$E2E_TMP/new" --apply <"$E2E_TMP/books.csv" >"$E2E_TMP/stdout" 2>&1
expect_eq "from standard input: status ($(cat "$E2E_TMP/stdout"))" "$?" 0
expect_eq "from standard input: the books" "$(books_of "$E2E_TMP/new")" "$after"

# ---- Refused ----
# refused LABEL STATUS LINE ARGS...: the import ends with STATUS, says LINE
# (a pattern) last on standard error, and the books' folder is as it was.
refused() {
  local label=$1 want=$2 line=$3
  shift 3
  was=$(state "$books")
  run_alone --import csv "$@"
  expect_eq "$label: status" "$status" "$want"
  case "$(tail -n 1 "$E2E_TMP/stderr")" in $line) ;; *) e2e_fail "$label: said '$err', want '$line'" ;; esac
  expect_eq "$label: the folder" "$(state "$books")" "$was"
}
fresh
bad="$E2E_TMP/bad.csv"
{ head -n 2 "$E2E_TMP/books.csv"; sed -n 3p "$E2E_TMP/books.csv" | sed 's/,0\.00,/,"12,50",/; s/^"\?OAK AVENUE 3"\?/"OAK AVENUE 3 IS A NAME FAR TOO LONG"/'; printf 'ELM,ONLY\r\n'; } >"$bad"
for apply in "" --apply; do
  refused "a bad file $apply" 1 "proplex: cannot bring books in: nothing was changed" "$bad" -d "$books" $apply
  grep -q "^proplex: $bad: row 3, column A (UNIT NAME): " "$E2E_TMP/stderr" || e2e_fail "the long name's error: $err"
  grep -q "^proplex: $bad: row 3, column H (OTHER INCOME): \"12,50\" has a comma: the export writes a point" "$E2E_TMP/stderr" ||
    e2e_fail "the comma's error: $err"
  grep -q "^proplex: $bad: row 4: 2 columns, where the export writes 37" "$E2E_TMP/stderr" || e2e_fail "the short row's error: $err"
  [ -e "$XDG_DATA_HOME" ] && e2e_fail "a bad file: a copy was kept"
  refused "a file that is not there $apply" 1 "proplex: cannot bring books in: $E2E_TMP/none.csv: No such file or directory" \
    "$E2E_TMP/none.csv" -d "$books" $apply
done
mkdir -p "$books/2024"
cp "$from/RENT.XD" "$from/PXMAXREC.XD" "$books/2024/"
was=$(state "$books/2024")
run_alone --import csv "$E2E_TMP/books.csv" -d "$books/2024" --apply
expect_eq "a closed year's folder: status" "$status" 2
expect_eq "a closed year's folder: said" "$err" \
  "proplex: cannot bring books in: $books/2024 holds a closed year's books, which are kept as they were closed; nothing was changed"
expect_eq "a closed year's folder: its books" "$(state "$books/2024")" "$was"
rm -rf "$books/2024"
chmod 777 "$books"
refused "books every user may write to" 2 "proplex: cannot bring books in: every user may write to $books, *; nothing was changed" \
  "$E2E_TMP/books.csv" -d "$books" --apply
chmod 755 "$books"
printf 'not a journal\n' >"$books/PROPLEX.JN1"
for apply in "" --apply; do
  refused "a file at the journal's name $apply" 4 "proplex: cannot bring books in: PROPLEX.JN1 is not a journal of this program*" \
    "$E2E_TMP/books.csv" -d "$books" $apply
done
rm "$books/PROPLEX.JN1"
E2E_DATA=$books
e2e_start
to_menu
for apply in "" --apply; do
  refused "books open in another copy $apply" 3 "proplex: cannot bring books in: the books*are open in another copy of the program*" \
    "$E2E_TMP/books.csv" -d "$books" $apply
done
e2e_exit_via_menu
e2e_tmux kill-server

# ---- A kill at each call that changes the disk ----
calls="mkdir,mkdirat,pwrite64,fsync,fdatasync,fchmod,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat"
# apply STRACE_OPTIONS...: the import under strace (the shell's word of the kill kept quiet).
apply() {
  (ASAN_OPTIONS=detect_leaks=0 strace -f -q "$@" "$E2E_BIN" --import csv "$E2E_TMP/books.csv" -d "$books" --apply \
    </dev/null >/dev/null 2>&1) 2>/dev/null
}
fresh
apply -c -o "$E2E_TMP/count.txt" -e trace="$calls"
expect_eq "a clean import under strace: the books" "$(books_of "$books")" "$after"
mapfile -t counted < <(e2e_strace_counts "$E2E_TMP/count.txt")
[ "${#counted[@]}" -gt 0 ] || e2e_fail "strace counted no call of the import: $(cat "$E2E_TMP/count.txt")"
before=$(snapshot "$other") after=$(snapshot "$from")
kills=0 befores=0 afters=0 standing=0
for entry in "${counted[@]}"; do
  read -r n name <<<"$entry"
  for ((k = 1; k <= n; k++)); do
    label="$name call $k"
    fresh
    apply -o /dev/null -e trace="$name" -e inject="$name:signal=KILL:when=$k"
    expect_eq "$label: ended by the kill" "$?" 137
    kills=$((kills + 1))
    now=$(snapshot "$books")
    if [ -e "$books/PROPLEX.JN1" ]; then standing=$((standing + 1))
    elif [ "$now" = "$after" ]; then afters=$((afters + 1))
    elif [ "$now" = "$before" ]; then befores=$((befores + 1))
    else e2e_fail "$label: the books are neither as before nor as after, and no journal finishes them: $now"
    fi
    if ((kills % 2)); then
      # The same command again finishes it.
      run_alone --import csv "$E2E_TMP/books.csv" -d "$books" --apply
      expect_eq "$label, the same command again: status ($err)" "$status" 0
      expect_eq "$label, the same command again: the books" "$(books_of "$books")" "$after"
    else
      # The next start settles it, and clears away a copy the kill left partial.
      e2e_start
      to_menu
      e2e_exit_via_menu
      e2e_tmux kill-server
      now=$(books_of "$books")
      [ "$now" = "$before" ] || [ "$now" = "$after" ] || e2e_fail "$label, after the next start: $now"
      [ -z "$(ls -d "$erased"/.*.partial 2>/dev/null)" ] || e2e_fail "$label: a partial copy is left after the start"
    fi
  done
done
[ "$standing" -gt 0 ] || e2e_fail "no kill fell while the import's journal stood"
echo "kills during an import: $kills (books as before: $befores, as after: $afters, the journal standing: $standing)"
echo "ok"
