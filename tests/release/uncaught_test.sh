#!/usr/bin/env bash
# What no part of the program catches on its way still ends it with one
# line and status 1, never an abort: books whose count file is a terabyte
# (a sparse file) make the reader ask for more memory than there is. The
# release build, since the sanitizers' allocator ends the program itself
# on such a request.
#   uncaught_test.sh RELEASE_BINARY
set -u
bin=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/proplex-uncaught.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
head -c 401 /dev/zero >"$tmp/RENT.XD"
printf ' 1 \r\n' >"$tmp/PXMAXREC.XD"
truncate -s 1T "$tmp/PXMAXREC.XD" || { echo "FAIL: cannot make a sparse file of a terabyte in $tmp" >&2; exit 1; }
for what in "--export csv" "--print entries"; do
  # shellcheck disable=SC2086
  err=$("$bin" $what -d "$tmp" -p "$tmp/out" 2>&1 >/dev/null)
  status=$?
  [ "$status" = 1 ] || { echo "FAIL: $what: status $status, not 1: $err" >&2; exit 1; }
  # Out of memory today; a reader that one day bounds the count file first
  # would refuse it in one line of its own, as good.
  [ "$(grep -c '' <<<"$err")" = 1 ] && [ "${err#proplex: }" != "$err" ] ||
    { echo "FAIL: $what: not one line of the program's: '$err'" >&2; exit 1; }
done
echo "uncaught: ok"
