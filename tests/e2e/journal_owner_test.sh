#!/usr/bin/env bash
# A journal planted by another user in a sticky folder a group shares (mode
# 1770; books in a folder every user may write to are only read, which
# open_to_all_test tries), on the real disk and binary. The folder and the books belong to
# an ordinary user (uid 65534), who runs the program; a second uid puts a
# journal that fits the books at the journal's name. The start is refused
# with status 4 and says whose the file is, --export and --repair say the
# same, and nothing is changed or removed. The same journal given to the
# user is settled. Needs root, to act as both users.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

[ "$(id -u)" = 0 ] || { echo "e2e: SKIPPED: only root can act as two other users" >&2; exit "$E2E_SKIP"; }
command -v setpriv >/dev/null || e2e_fail "setpriv is not installed (util-linux)"
user=65534 other=65533 group=65532
as() { local uid=$1; shift; setpriv --reuid="$uid" --regid="$group" --groups="$group" -- "$@"; }
as $user "$E2E_BIN" --version >/dev/null 2>&1 || e2e_fail "uid $user cannot run $E2E_BIN"
chmod 711 "$E2E_TMP"
e2e_user_folders

# A change of record 2 stopped after its record was written, as the release
# before the binding left it (src/records/old_journals/change): the journal
# fits these books.
fixture="$(cd "$(dirname "$0")/../.." && pwd)/src/records/old_journals/change"
rm -rf "$E2E_DATA" && mkdir -p "$E2E_DATA"
cp "$fixture/RENT.XD" "$fixture/PXMAXREC.XD" "$E2E_DATA/"
chown -R "$user:$group" "$E2E_DATA"
chmod 1770 "$E2E_DATA"
as $other sh -c "cat '$fixture/PROPLEX.JN1' >'$E2E_DATA/PROPLEX.JN1'" || e2e_fail "uid $other cannot write in the shared folder"
expect_eq "the planted journal's owner" "$(stat -c %u "$E2E_DATA/PROPLEX.JN1")" "$other"

# files: every file of the folder with its owner and bytes.
files() { (cd "$E2E_DATA" && for f in *; do echo "$f $(stat -c %u "$f") $(sha256sum <"$f")"; done); }
name=$(getent passwd $other | cut -d: -f1)
who="uid $other"
[ -n "$name" ] && who="$name (uid $other)"
told="PROPLEX.JN1 belongs to $who, neither to you nor to the owner of RENT.XD, so it is neither used nor removed"

before=$(files)
as $user "$E2E_BIN" -d "$E2E_DATA" </dev/null >/dev/null 2>"$E2E_TMP/err"
st=$?
echo "row: the start as uid $user: status $st, $(cut -c1-100 "$E2E_TMP/err")"
expect_eq "the start: status" "$st" 4
grep -qF "proplex: $told" "$E2E_TMP/err" || e2e_fail "the start said: $(cat "$E2E_TMP/err")"
said=$(sed 's/^proplex: //' "$E2E_TMP/err")
# The lock file the start makes is the user's, and says nothing of the books.
rm -f "$E2E_DATA/PROPLEX.LCK"
expect_eq "the files after the start" "$(files)" "$before"

as $user "$E2E_BIN" --export csv -d "$E2E_DATA" </dev/null >/dev/null 2>"$E2E_TMP/err"
st=$?
echo "row: --export as uid $user: status $st"
expect_eq "--export: status, as the start's" "$st" 4
expect_eq "--export says what the start says" "$(cat "$E2E_TMP/err")" "proplex: cannot export the books: $said"
as $user "$E2E_BIN" --repair -d "$E2E_DATA" </dev/null >/dev/null 2>"$E2E_TMP/err"
st=$?
echo "row: --repair as uid $user: status $st"
expect_eq "--repair: status" "$st" 4
expect_eq "--repair says what the start says, and to repair again" "$(cat "$E2E_TMP/err")" \
  "proplex: cannot repair the books: $said; then run proplex --repair again"
rm -f "$E2E_DATA/PROPLEX.LCK"
expect_eq "the files after the readers and the repair" "$(files)" "$before"

# The same journal, the user's own: the change is undone.
chown $user:$user "$E2E_DATA/PROPLEX.JN1"
E2E_UID=$user
e2e_start --sound off
e2e_wait_at 15 22 "AN UPDATE OF YOUR FILES WAS CUT SHORT AND UNDONE"
echo "row: the user's own journal: settled"
to_menu
e2e_exit_via_menu
e2e_tmux kill-server
expect_eq "the user's own journal: gone" "$(cd "$E2E_DATA" && ls PROPLEX.JN* 2>/dev/null)" ""
expect_eq "record 2 as before the change" "$(dd if="$E2E_DATA/RENT.XD" bs=401 skip=1 count=1 2>/dev/null | head -c 6)" "UNIT 2"
echo "e2e: journal owner: ok"
