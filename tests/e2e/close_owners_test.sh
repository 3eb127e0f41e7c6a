#!/usr/bin/env bash
# Another user's files at the names a year's close uses, in a folder two
# users share (group-writable and sticky, as an office's): its journal, its
# scratch file, the year's copy in the making, a symbolic link there. None
# is used nor removed: the start and the close say whose it is and change
# nothing (status 4 for a journal, 1 for the copy). The journal of the
# books' owner is finished by another user (root) as by the owner.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books.sh"
[ "$(id -u)" = 0 ] || { echo "e2e: SKIPPED: only root can make the files of two other users" >&2; exit "$E2E_SKIP"; }
for tool in setpriv strace; do
  command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/deps.sh test installs it)"
done
year=$(($(date +%Y) - 1))  # the year that ended
owner=65534 other=65533 group=65532
chmod 711 "$E2E_TMP"
real=$E2E_BIN
shared="$E2E_TMP/shared"

# as UID ARGS...: ARGS run as that user, in the shared group.
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$group" --groups="$group" -- "$@"
}
# run_as UID ARGS...: the program without a terminal, in the shared folder, as that user.
run_as() {
  local uid=$1
  shift
  printf '#!/bin/sh\ncd %q && exec setpriv --reuid=%s --regid=%s --groups=%s -- %q "$@"\n' \
    "$shared" "$uid" "$group" "$group" "$real" >"$E2E_TMP/as.sh"
  chmod 755 "$E2E_TMP/as.sh"
  E2E_BIN="$E2E_TMP/as.sh" run_alone "$@"
  E2E_BIN=$real
}
as "$owner" "$real" --version >/dev/null 2>&1 || e2e_fail "uid $owner cannot run $real"

# fresh: the owner's three units in the shared folder.
fresh() {
  chmod -R u+w "$shared" 2>/dev/null
  rm -rf "$shared" && mkdir -p "$shared"
  put_database "$shared"
  chown "$owner:$group" "$shared/RENT.XD" "$shared/PXMAXREC.XD"
  chown "root:$group" "$shared"
  chmod 1770 "$shared"
}
# state: every file and folder of the shared folder but the lock: kind, owner, bytes.
state() {
  (cd "$shared" && for f in $(ls -A); do
    [ "$f" = PROPLEX.LCK ] && continue
    if [ -L "$f" ]; then echo "$f link $(stat -c %u "$f") $(readlink "$f")"
    elif [ -d "$f" ]; then echo "$f folder $(stat -c %u "$f")"
    else echo "$f $(stat -c '%u %i' "$f") $(sha256sum <"$f")"; fi
  done)
}
# refused LABEL STATUS TOLD ARGS...: run by the owner, ends with STATUS,
# says TOLD on standard error, and leaves every file as it was.
refused() {
  local label=$1 want=$2 told=$3 was
  shift 3
  was=$(state)
  run_as "$owner" "$@"
  expect_eq "$label: status ($err)" "$status" "$want"
  case "$err" in *"$told"*) ;; *) e2e_fail "$label: not told '$told': $err" ;; esac
  expect_eq "$label: the files" "$(state)" "$was"
}
whose="belongs to user $other, who is neither you nor the owner of RENT.XD, so it is neither used nor removed"

# ---- A close's journal of another user's ----
# The owner's close killed as it syncs the books, its journal in place; the
# journal then given to the other user, as if the other had written it.
fresh
printf '#!/bin/sh\ncd %q && exec setpriv --reuid=%s --regid=%s --groups=%s -- %q "$@"\n' \
  "$shared" "$owner" "$group" "$group" "$real" >"$E2E_TMP/owner.sh"
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -q -o /dev/null -e trace=fdatasync \
  -e inject=fdatasync:signal=KILL:when=1 sh "$E2E_TMP/owner.sh" --close-year "$year" --yes </dev/null >/dev/null 2>&1
[ -e "$shared/PROPLEX.JCY" ] || e2e_fail "the killed close left no journal"
chown "$other:$group" "$shared/PROPLEX.JCY"
refused "the start beside another user's close journal" 4 "PROPLEX.JCY $whose"
refused "the close beside another user's close journal" 4 "PROPLEX.JCY $whose" --close-year "$year" --yes
# The books' owner's journal: root finishes it, and says so.
chown "$owner:$group" "$shared/PROPLEX.JCY"
run_alone --close-year "$year" --yes -d "$shared"
expect_eq "root beside the owner's close journal: status ($err)" "$status" 0
expect_eq "root beside the owner's close journal: said" "$(cat "$E2E_TMP/stdout")" \
  "proplex: finished the close of $year begun earlier: its books are kept, read-only, in $shared/$year; every amount but the monthly rent is now 0"
[ -e "$shared/PROPLEX.JCY" ] && e2e_fail "root left the owner's journal"

# ---- Another user's file at the scratch name, begun as a journal is ----
fresh
as "$other" sh -c "printf 'PROPLEXY' >$(printf '%q' "$shared/PROPLEX.JCW")"
refused "the start beside another user's scratch file" 4 "PROPLEX.JCW $whose"
refused "the close beside another user's scratch file" 4 "PROPLEX.JCW $whose" --close-year "$year" --yes

# ---- The year's copy in the making: another user's folder, a link ----
fresh
as "$other" mkdir "$shared/.$year.closing"
refused "another user's .$year.closing" 1 "cannot close $year: .$year.closing $whose; nothing was changed" \
  --close-year "$year" --yes
[ -e "$shared/$year" ] && e2e_fail "a copy was made beside another user's .$year.closing"
# A link to other books of the owner's: the close would empty them through it.
fresh
mine="$E2E_TMP/mine"
mkdir -p "$mine" && put_database "$mine" && chown -R "$owner:$group" "$mine" && chmod 700 "$mine"
mine_was=$(cd "$mine" && sha256sum RENT.XD PXMAXREC.XD)
as "$other" ln -s "$mine" "$shared/.$year.closing"
refused "a link at .$year.closing" 1 \
  "cannot close $year: .$year.closing is a symbolic link, which the close neither follows nor removes; nothing was changed" \
  --close-year "$year" --yes
expect_eq "the books the link leads to" "$(cd "$mine" && sha256sum RENT.XD PXMAXREC.XD)" "$mine_was"
expect_eq "their folder's mode" "$(stat -c %a "$mine")" 700
echo "close_owners: ok"
