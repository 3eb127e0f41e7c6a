#!/usr/bin/env bash
# Recovery on the real disk, driven by the real binary: an add, a delete and
# an erase are killed (strace injects SIGKILL at a chosen write or cut), and
# the journal they leave is then met beside the books it was written for
# (settled, and the start says so on the title screen), beside the same
# folder copied whole with cp -a, tar and rsync -a (new files, the same
# bytes: settled to the same books), beside other books in other files of
# fewer, as many and more units, beside a backup copied over the books with
# cp (the same files), and beside the books put back from a copy (the
# erase's copy, or one from before the update). Where the journal does not
# belong the program refuses before its screen with status 4, says so (for
# a delete: that the books may be half-moved, and to put back a copy from
# before first), and every file is byte for byte as found; --export and
# --print say what the start says. Then the rows of the other ways out:
# --repair of a damaged count, a write past the file size limit, a printer
# command that is empty.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"
command -v strace >/dev/null || e2e_fail "strace is not installed (scripts/deps.sh test installs it)"
command -v python3 >/dev/null || e2e_fail "python3 is not installed (scripts/deps.sh test installs it)"
command -v rsync >/dev/null || e2e_fail "rsync is not installed (scripts/deps.sh test installs it)"

REAL=$E2E_BIN
export XDG_DATA_HOME="$E2E_TMP/share" XDG_STATE_HOME="$E2E_TMP/state"

# books DIR N [NAME]: RENT.XD of N units named "NAME i" (every record its own
# bytes), PXMAXREC.XD holding N; written into the files that are there.
books() {
  python3 - "$1" "$2" "${3:-UNIT}" <<'EOF'
import struct, sys
folder, n, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
recs = bytearray()
for i in range(1, n + 1):
    r = ("%-25s" % ("%s %d" % (name, i))).encode() + b" " * 135
    r += struct.pack("<30d", *[i * 100 + k * 0.25 for k in range(30)]) + b"Y"
    recs += r
with open(folder + "/RENT.XD", "r+b" if __import__("os").path.exists(folder + "/RENT.XD") else "wb") as f:
    f.write(recs); f.truncate()
with open(folder + "/PXMAXREC.XD", "r+b" if __import__("os").path.exists(folder + "/PXMAXREC.XD") else "wb") as f:
    f.write((" %d \r\n" % n).encode()); f.truncate()
EOF
}

# deleted DIR N: the books of `books DIR N` after record 1 is deleted.
deleted() {
  books "$1" "$2"
  python3 - "$1" "$2" <<'EOF'
import sys
folder, n = sys.argv[1], int(sys.argv[2])
rent = open(folder + "/RENT.XD", "rb").read()
open(folder + "/RENT.XD", "wb").write(rent[401:] + bytes(401))
open(folder + "/PXMAXREC.XD", "wb").write((" %d \r\n" % (n - 1)).encode())
EOF
}

# files DIR: every file of the folder (the lock file aside, which each start
# writes its holder into) with its bytes' checksum.
files() {
  (cd "$1" && find . -type f ! -name PROPLEX.LCK | sort | while read -r f; do echo "$f $(sha256sum <"$f")"; done)
}

# drive KIND: from the start, the keys of the update KIND (add, delete, erase) up to its writing.
drive() {
  to_menu
  case $1 in
    add) to_entry; e2e_type A; enters 36 ;;
    delete)
      to_entry
      find_unit D "UNIT 1"
      e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
      e2e_type Y
      ;;
    erase)
      e2e_type 5; e2e_keys Enter
      e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"
      e2e_type Y; e2e_keys Enter
      ;;
  esac
}

# call_index LOG SYSCALL FILE RENAMES NTH: the number of the NTH call
# SYSCALL on FILE that comes after the RENAMES-th journal renamed into place.
call_index() {
  awk -v call="$2" -v file="/$3>" -v renames="$4" -v nth="$5" '
    index($0, "renameat2(") && index($0, "PROPLEX.JN") { seen++ }
    index($0, call "(") { n++; if (seen >= renames && index($0, file) && ++hit == nth) { print n; exit } }' "$1"
}

# kill_at KIND SYSCALL FILE RENAMES NTH N: makes the books (N units) in
# $E2E_DATA, runs KIND once under strace to find the call (call_index), makes
# the books again and runs KIND killed at that call. The killed folder is
# kept in $E2E_TMP/left.
kill_at() {
  local kind=$1 call=$2 file=$3 renames=$4 nth=$5 n=$6 k
  rm -rf "$E2E_DATA" "$E2E_TMP/share" && mkdir -p "$E2E_DATA"
  books "$E2E_DATA" "$n"
  cat >"$E2E_TMP/traced.sh" <<EOF
#!/bin/sh
# A sanitizer's leak check cannot run under a tracer.
ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 exec strace -o "$E2E_TMP/trace" -y -e trace=pwrite64,ftruncate,renameat2 "$REAL" "\$@"
EOF
  chmod +x "$E2E_TMP/traced.sh"
  E2E_BIN="$E2E_TMP/traced.sh"
  e2e_start --sound off
  drive "$kind"
  if [ "$kind" != erase ]; then
    if [ "$kind" = add ]; then e2e_wait_count $((n + 1)) 30; else e2e_wait_count $((n - 1)) 30; fi
    e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
    e2e_type E
  fi
  leave
  k=$(call_index "$E2E_TMP/trace" "$call" "$file" "$renames" "$nth")
  [ -n "$k" ] || e2e_fail "$kind: no call $nth of $call on $file after $renames journals"
  rm -rf "$E2E_DATA" "$E2E_TMP/share" && mkdir -p "$E2E_DATA"
  books "$E2E_DATA" "$n"
  cat >"$E2E_TMP/killed.sh" <<EOF
#!/bin/sh
ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 exec strace -o /dev/null -e inject=$call:signal=KILL:when=$k "$REAL" "\$@"
EOF
  chmod +x "$E2E_TMP/killed.sh"
  E2E_BIN="$E2E_TMP/killed.sh"
  e2e_start --sound off
  drive "$kind"
  e2e_wait_exit 30
  e2e_tmux kill-server
  E2E_BIN=$REAL
  expect_eq "$kind killed at $call $k: a journal left" "$(cd "$E2E_DATA" && ls PROPLEX.JN? 2>/dev/null | wc -l | tr -d ' ')" \
    "$([ "$kind" = delete ] && echo 2 || echo 1)"
  rm -rf "$E2E_TMP/left" && cp -a "$E2E_DATA" "$E2E_TMP/left"
}

# refused LABEL DIR [TOLD]: a start in DIR is refused before the screen with
# status 4, says which journal is of other books (TOLD, by default that it
# was left by an update of other books; FOLDER in it stands for DIR), and
# changes no file; --export and --print are refused with the same words.
refused() {
  local before st told=${3:-was left by an update of other books}
  told=${told//FOLDER/$2}
  before=$(files "$2")
  "$REAL" -d "$2" </dev/null >/dev/null 2>"$E2E_TMP/err"
  st=$?
  echo "row: $1: status $st"
  [ "$st" = 4 ] || e2e_fail "$1: status $st, want 4: $(cat "$E2E_TMP/err")"
  grep -q "^proplex: PROPLEX.JN. $told" "$E2E_TMP/err" || e2e_fail "$1: not told: $(cat "$E2E_TMP/err")"
  local said
  said=$(cat "$E2E_TMP/err")
  said=${said#proplex: }
  "$REAL" --export csv -d "$2" </dev/null >/dev/null 2>"$E2E_TMP/err"
  expect_eq "$1: --export says what the start says" "$(cat "$E2E_TMP/err")" "proplex: cannot export the books: $said"
  "$REAL" --print entries -d "$2" -p "text:$E2E_TMP/printed" </dev/null >/dev/null 2>"$E2E_TMP/err"
  grep -qF "$said" "$E2E_TMP/err" || e2e_fail "$1: --print said: $(cat "$E2E_TMP/err")"
  expect_eq "$1: the files" "$(files "$2")" "$before"
}

# Told of a delete whose journal the books do not fit: what it was, that the
# books may be half-moved, and a copy from before put back first.
MOVE_REFUSED="was left by a delete of unit 1 of 12000 units that was cut short, and the books in FOLDER are not a state of it.* Do not move the journals away over such books: first put back a copy of them from before it"

# elsewhere LABEL N NAME [TOLD]: the journals left beside other books in
# other files (a folder copied with its journal): N units named NAME.
elsewhere() {
  local dir="$E2E_TMP/other"
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$E2E_TMP/left"/PROPLEX.JN? "$dir/"
  books "$dir" "$2" "$3"
  refused "$1" "$dir" "${4:-}"
}

# settled LABEL TOLD [MORE]: a start in $E2E_DATA settles the journal, says
# TOLD (and MORE) on the title screen, and leaves no journal.
settled() {
  e2e_start --sound off
  e2e_wait_at 15 22 "$2"
  [ -n "${3:-}" ] && e2e_wait_text "$3"
  echo "row: $1: told \"$2\""
  to_menu
  leave
  expect_eq "$1: no journal left" "$(cd "$E2E_DATA" && ls PROPLEX.J* 2>/dev/null)" ""
}

# settled_in DIR LABEL TOLD [MORE]: the same in DIR.
settled_in() {
  local data=$E2E_DATA
  E2E_DATA=$1
  settled "${@:2}"
  E2E_DATA=$data
}

# back_in_place: the killed folder's bytes written again into $E2E_DATA's own files.
back_in_place() {
  local f
  for f in "$E2E_TMP/left"/*; do cp "$f" "$E2E_DATA/"; done
}

# other_books KIND N [TOLD]: the columns of other books for a journal of KIND on N units.
other_books() {
  elsewhere "$1 journal, other books of fewer units (other files)" $(($2 / 2)) OTHER "${3:-}"
  elsewhere "$1 journal, other books of as many units (other files)" "$2" OTHER "${3:-}"
  elsewhere "$1 journal, other books of more units (other files)" $(($2 * 3)) OTHER "${3:-}"
  # A backup of more units, then one of as many, copied over the books: the same files.
  local backup="$E2E_TMP/backup"
  rm -rf "$backup" && mkdir -p "$backup"
  books "$backup" $(($2 * 2)) OLD
  cp "$backup"/* "$E2E_DATA/"
  refused "$1 journal, a larger backup copied over the books (cp: the same files)" "$E2E_DATA" "${3:-}"
  books "$backup" "$2" OLD
  cp "$backup"/* "$E2E_DATA/"
  refused "$1 journal, a backup of as many units copied over the books (cp: the same files)" "$E2E_DATA" "${3:-}"
  back_in_place
}

# copied_whole KIND TOLD WANT [MORE]: the killed folder copied whole with its
# journals by cp -a, tar and rsync -a (new files, the same bytes) settles as
# the books it was written for do: the start says TOLD (and MORE), and the
# books are those of the folder WANT.
copied_whole() {
  local how dir="$E2E_TMP/whole"
  for how in "cp -a" tar "rsync -a"; do
    rm -rf "$dir"
    case $how in
      "cp -a") cp -a "$E2E_TMP/left" "$dir" ;;
      tar) mkdir -p "$dir" && tar -C "$E2E_TMP/left" -cf - . | tar -C "$dir" -xf - ;;
      "rsync -a") rsync -a "$E2E_TMP/left/" "$dir/" ;;
    esac
    [ "$(stat -c %i "$dir/RENT.XD")" != "$(stat -c %i "$E2E_TMP/left/RENT.XD")" ] || e2e_fail "$how kept RENT.XD's inode"
    settled_in "$dir" "$1 journal, the folder copied whole ($how)" "$2" "${4:-}"
    expect_eq "$1 journal, the folder copied whole ($how): the books" "$(snapshot "$dir")" "$(snapshot "$3")"
  done
}

# ---- An add killed after its journal is synced, before its record is written ----
kill_at add pwrite64 RENT.XD 1 1 10
want="$E2E_TMP/want" && rm -rf "$want" && mkdir -p "$want" && books "$want" 10
other_books add 10
# The books from before put back from a copy, in new files: the undo leaves their bytes as they are.
dir="$E2E_TMP/moved" && rm -rf "$dir" && mkdir -p "$dir" && cp "$E2E_TMP/left"/PROPLEX.JN? "$dir/" && books "$dir" 10
settled_in "$dir" "add journal, the books from before put back from a copy (other files)" \
  "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE"
expect_eq "add journal, the books from before put back: as they were" "$(snapshot "$dir")" "$(snapshot "$want")"
copied_whole add "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE" "$want"
settled "add journal, the books it was written for" "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE"
expect_eq "add journal: the books as before the add" "$(snapshot "$E2E_DATA")" "$(snapshot "$want")"

# ---- A delete of record 1 of 12,000 killed in mid-move ----
# Segments of 5,229 records, 5,229 and 1,542, moved in writes of 64 KiB (32
# for a whole segment): the 36th write of RENT.XD after the second journal's
# name is in the third segment's move. (Killed in the second, the books from
# before would be a state of the move: both journals of segments 1 and 2,
# nothing moved yet on the disk.)
kill_at delete pwrite64 RENT.XD 2 36 12000
deleted "$want" 12000
other_books delete 12000 "$MOVE_REFUSED"
dir="$E2E_TMP/moved" && rm -rf "$dir" && mkdir -p "$dir" && cp "$E2E_TMP/left"/PROPLEX.JN? "$dir/" && books "$dir" 12000
refused "delete journal, the books from before put back from a copy (other files)" "$dir" "$MOVE_REFUSED"
books "$E2E_DATA" 12000
refused "delete journal, the books from before copied over them (cp: the same files)" "$E2E_DATA" "$MOVE_REFUSED"
# The journals moved away by hand from a copy of the killed folder leave it
# half-moved, as the start told: the units after unit 1 one place down only
# as far as the segment in flight, unit 5,229 twice.
dir="$E2E_TMP/torn" && rm -rf "$dir" && cp -a "$E2E_TMP/left" "$dir" && rm "$dir"/PROPLEX.JN?
python3 - "$dir/RENT.XD" <<'PY' || e2e_fail "the killed folder without its journals is not half-moved"
import sys
rent = open(sys.argv[1], "rb").read()
name = lambda i: rent[(i - 1) * 401:(i - 1) * 401 + 25].decode().strip()
assert name(1) == "UNIT 2" and name(5229) == "UNIT 5230" and name(10458) == "UNIT 10459", (name(1), name(5229))
assert name(12000) == "UNIT 12000" and name(11999) == "UNIT 11999", (name(11999), name(12000))
PY
echo "row: delete journal moved away by hand: the books half-moved"
back_in_place
settled "delete journal, the books it was written for" "A DELETE THAT WAS CUT SHORT WAS FINISHED"
expect_eq "delete journal: the books as after the delete" "$(snapshot "$E2E_DATA")" "$(snapshot "$want")"
copied_whole delete "A DELETE THAT WAS CUT SHORT WAS FINISHED" "$want"

# ---- An erase killed once it has written the count, before RENT.XD is cut ----
kill_at erase ftruncate RENT.XD 1 1 10
copy=$(ls -d "$E2E_TMP/share/proplex/erased"/*/ | head -n 1)
[ -f "$copy/RENT.XD" ] || e2e_fail "no copy kept before the erase"
kept=$(snapshot "$copy")
other_books erase 10 "was left by an erase of other books than the ones in FOLDER .*; the books that erase was of were kept in "
# The erase's copy put back, moved (new files) or copied (the same files), is
# the books as they were: the erase counts as never begun.
dir="$E2E_TMP/moved" && rm -rf "$dir" && mkdir -p "$dir" && cp "$E2E_TMP/left"/PROPLEX.JN? "$dir/" && mv "$copy"/* "$dir/"
settled_in "$dir" "erase journal, the erase's copy moved back (other files)" "AN ERASE WAS CUT SHORT BEFORE IT CHANGED ANYTHING"
expect_eq "erase journal, the copy moved back: kept" "$(snapshot "$dir")" "$kept"
cp "$dir/RENT.XD" "$dir/PXMAXREC.XD" "$copy/"
cp "$copy"/* "$E2E_DATA/"
settled "erase journal, the erase's copy copied back (cp: the same files)" "AN ERASE WAS CUT SHORT BEFORE IT CHANGED ANYTHING"
expect_eq "erase journal, the copy copied back: kept" "$(snapshot "$E2E_DATA")" "$kept"
erased="$E2E_TMP/erased" && rm -rf "$erased" && mkdir -p "$erased" && : >"$erased/RENT.XD" && printf ' 0 \r\n' >"$erased/PXMAXREC.XD"
copied_whole erase "AN ERASE THAT WAS CUT SHORT WAS FINISHED" "$erased" "THE COPY IS IN"

kill_at erase ftruncate RENT.XD 1 1 10
settled "erase journal, the books it was written for" "AN ERASE THAT WAS CUT SHORT WAS FINISHED" "THE COPY IS IN"
expect_eq "erase journal: the books erased" "$(snapshot "$E2E_DATA")" "$(snapshot "$erased")"

# ---- A count file that is no count, beside units: --repair counts them ----
for count in "12abc" "3.7" "-5" "40000" "1e3" "missing"; do
  rm -rf "$E2E_DATA" && mkdir -p "$E2E_DATA"
  books "$E2E_DATA" 12
  if [ "$count" = missing ]; then rm "$E2E_DATA/PXMAXREC.XD"; else printf '%s' "$count" >"$E2E_DATA/PXMAXREC.XD"; fi
  rent=$(sha256sum <"$E2E_DATA/RENT.XD")
  e2e_start --sound off
  to_menu
  to_entry
  find_unit V "UNIT 2"
  what="COUNT FILE DAMAGED; RENT.XD HOLDS 12 UNITS"
  [ "$count" = missing ] && what="COUNT FILE MISSING; RENT.XD HOLDS 12 UNITS"
  expect_trouble "$what" "TO KEEP THEM: EXIT, RUN proplex --repair"
  leave
  "$REAL" --repair -d "$E2E_DATA" 2>"$E2E_TMP/err" </dev/null
  st=$?
  echo "row: --repair of a count file '$count': status $st, $(cat "$E2E_TMP/err")"
  expect_eq "--repair of '$count': status" "$st" 0
  expect_eq "--repair of '$count': the count" "$(od -An -c "$E2E_DATA/PXMAXREC.XD" | tr -s ' ')" \
    "$(printf ' 12 \r\n' | od -An -c | tr -s ' ')"
  expect_eq "--repair of '$count': RENT.XD untouched" "$(sha256sum <"$E2E_DATA/RENT.XD")" "$rent"
  grep -q "PXMAXREC.XD now holds 12" "$E2E_TMP/err" || e2e_fail "--repair did not say what it did"
done
"$REAL" --repair -d "$E2E_DATA" 2>"$E2E_TMP/err" </dev/null
expect_eq "--repair of a sound count: status" "$?" 0
grep -q "nothing was changed" "$E2E_TMP/err" || e2e_fail "--repair of a sound count: $(cat "$E2E_TMP/err")"
echo "row: --repair of a sound count: $(cat "$E2E_TMP/err")"

# ---- A write past the file size limit (ulimit -f): told, nothing changed, the terminal given back ----
rm -rf "$E2E_DATA" && mkdir -p "$E2E_DATA"
books "$E2E_DATA" 5
before=$(snapshot "$E2E_DATA")
# 2 KiB: the five records (2,005 bytes) fit, a sixth does not.
cat >"$E2E_TMP/limited.sh" <<EOF
#!/bin/sh
ulimit -f 2
exec "$REAL" "\$@"
EOF
chmod +x "$E2E_TMP/limited.sh"
E2E_BIN="$E2E_TMP/limited.sh"
e2e_start --sound off
drive add
expect_trouble "THE FILE IS TOO LARGE FOR THIS SYSTEM'S LIMIT" "NOTHING WAS CHANGED"
leave
E2E_BIN=$REAL
echo "row: an add past ulimit -f: status $E2E_STATUS"
expect_eq "add past the limit: the files" "$(snapshot "$E2E_DATA")" "$before"

# ---- A printer that is an empty command ----
"$REAL" -p '|' 2>"$E2E_TMP/err" </dev/null
st=$?
echo "row: -p '|': status $st, $(head -n 1 "$E2E_TMP/err")"
expect_eq "-p '|': status" "$st" 2
echo "e2e: recovery: ok"
