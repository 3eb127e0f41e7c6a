#!/usr/bin/env bash
# The count file by the real binary. Every command that reads it (--export,
# --print, --close-year, --repair) reads the same texts as the same count,
# or none of them does. And --repair never counts from part of RENT.XD: a
# read that fails anywhere (EIO injected at each of its reads in turn)
# ends it with status 1, saying why, and the count file byte for byte as it
# was; past its last read it counts every unit.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
source "$(dirname "$0")/books_lib.sh"
command -v strace >/dev/null || e2e_fail "strace is not installed (scripts/deps.sh test installs it)"
command -v python3 >/dev/null || e2e_fail "python3 is not installed"
year=$(($(date +%Y) - 1))  # the year that ended
dir="$E2E_TMP/books"

# fresh TEXT: five units, their count file holding TEXT.
fresh() {
  chmod -R u+w "$dir" 2>/dev/null
  rm -rf "$dir" && mkdir -p "$dir"
  make_books "$dir" 5
  printf '%s' "$1" >"$dir/PXMAXREC.XD"
}
# Each command: the count it read, or "refused".
read_by() {
  case $1 in
    export)
      run_alone --export csv -d "$dir"
      [ "$status" = 0 ] && echo $(($(tr -cd '\n' <"$E2E_TMP/stdout" | wc -c) - 1)) ;;
    print)
      rm -f "$E2E_TMP/out.lpt"
      run_alone --print entries -d "$dir" -p "$E2E_TMP/out.lpt"
      [ "$status" = 0 ] && grep -a -c '^UNIT [0-9]' "$E2E_TMP/out.lpt" ;;
    close)
      run_alone --close-year "$year" --yes -d "$dir"
      # The units closed: their other income is 0.
      [ "$status" = 0 ] && python3 -c '
import struct, sys
rent = open(sys.argv[1], "rb").read()
print(sum(1 for r in range(len(rent) // 401) if struct.unpack_from("<d", rent, r * 401 + 168)[0] == 0))' "$dir/RENT.XD" ;;
    repair)
      run_alone --repair -d "$dir"
      case "$err" in *"which is a count: nothing was changed"*) echo "$err" | sed -n 's/.* holds \([0-9]*\),.*/\1/p' ;; esac ;;
  esac
  case "$status:$1:$err" in
    1:*"PXMAXREC.XD does not hold a record count"*) echo refused ;;
    0:repair:*"now holds 5"*) echo refused ;;
  esac
}

while IFS='|' read -r text want; do
  text=$(printf '%b' "$text")
  for command in export print close repair; do
    fresh "$text"
    got=$(read_by $command)
    expect_eq "$command over the count file $(printf '%q' "$text")" "$got" "$want"
  done
done <<'TEXTS'
 5 \r\n|5
 +5 |5
5\r\n|5
\t3\t|3
4,9|4
 2 units|2
12abc|refused
|refused
-1|refused
32768|refused
1e3|refused
\x1a|refused
\x1a5|refused
TEXTS

# ---- --repair with a read of its own failing ----
chmod -R u+w "$dir" 2>/dev/null
rm -rf "$dir" && mkdir -p "$dir"
make_books "$dir" 700
printf '12abc' >"$dir/PXMAXREC.XD"
cp "$dir/RENT.XD" "$E2E_TMP/rent"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
# repair N: the repair with its Nth pread64 failing (0: none).
repair() {
  printf '12abc' >"$dir/PXMAXREC.XD"
  local inject=()
  [ "$1" -gt 0 ] && inject=(-e "inject=pread64:error=EIO:when=$1")
  strace -f -qq -y -o "$E2E_TMP/trace" -e trace=pread64 "${inject[@]}" "$E2E_BIN" --repair -d "$dir" \
    </dev/null >/dev/null 2>"$E2E_TMP/stderr"
  status=$?
  err=$(cat "$E2E_TMP/stderr")
}
repair 0
# The program's own reads of the books, by their number among all its
# pread64 calls (the loader's come first).
reads=$(grep -c 'pread64(' "$E2E_TMP/trace")
books_reads=$(grep 'pread64(' "$E2E_TMP/trace" | grep -n "<$dir/" | sed 's|^\([0-9]*\):.*<'"$dir"'/\([^>]*\)>.*|\1:\2|')
rent_reads=$(grep -c "pread64([0-9]*<$dir/RENT.XD>" "$E2E_TMP/trace")
[ "$rent_reads" -ge 3 ] || e2e_fail "RENT.XD is read in $rent_reads pieces: too few to fail one in the middle"
for read in $books_reads; do
  n=${read%%:*} file=${read#*:}
  repair $n
  expect_eq "a failed read $n of $reads ($file): status ($err)" "$status" 1
  case "$err" in "proplex: cannot repair the books: DISK ERROR ON $file (Device I/O error: $file); INPUT/OUTPUT ERROR") ;;
    *) e2e_fail "a failed read $n of $reads ($file): said '$err'" ;; esac
  expect_eq "a failed read $n of $reads: the count file" "$(cat "$dir/PXMAXREC.XD")" "12abc"
  cmp -s "$dir/RENT.XD" "$E2E_TMP/rent" || e2e_fail "a failed read $n: RENT.XD changed"
  for j in PROPLEX.JN1 PROPLEX.JN2; do [ -e "$dir/$j" ] && e2e_fail "a failed read $n left $j"; done
done
repair $((reads + 1))
expect_eq "no read failed: status ($err)" "$status" 0
expect_eq "no read failed: the count" "$(od -An -c "$dir/PXMAXREC.XD" | tr -s ' ')" "$(printf ' 700 \r\n' | od -An -c | tr -s ' ')"
echo "count_file: --repair refused at each of its $(echo $books_reads | wc -w) reads of the books ($rent_reads of RENT.XD), of $reads in all"
echo "count_file: ok"
