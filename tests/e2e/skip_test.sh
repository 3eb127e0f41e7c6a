#!/usr/bin/env bash
# Where tmux is missing an end-to-end test is skipped, with the status that
# ctest counts as a skip and a word on why, instead of failing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tools=$(mktemp -d "${TMPDIR:-/tmp}/proplex-skip.XXXXXX")
trap 'rm -rf "$tools"' EXIT
# A PATH with what lib.sh needs before it looks for tmux, and no tmux.
for tool in readlink mktemp dirname; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
out=$(PATH="$tools" "$BASH" -c 'source "$1"; e2e_init "$2"; echo "went on without tmux"' sh "$here/lib.sh" "$1" 2>&1)
status=$?
[ "$status" = 77 ] || { echo "FAIL: exit status $status without tmux, want 77 (skipped): $out" >&2; exit 1; }
case $out in
  *"SKIPPED: tmux is not installed"*) ;;
  *) echo "FAIL: no word of the missing tmux: $out" >&2; exit 1 ;;
esac
echo "skip_test: a missing tmux skips the test"
