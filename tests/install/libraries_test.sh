#!/usr/bin/env bash
# The program links none of the printing and sound libraries: they are
# loaded when a destination or the speaker first needs them, so none of
# them, nor what they bring, is loaded at start.
#   libraries_test.sh PROGRAM
set -u
prog=$1
fail() { printf 'FAIL: %b\n' "$*" >&2; exit 1; }
needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || fail "readelf -d $prog"
grep -qx 'libc.so.6' <<<"$needed" || fail "no libc.so.6 among the libraries linked: is $prog a program?\n$needed"
linked=$(grep -E '^lib(cups|cairo|fontconfig|freetype|pulse|pulse-simple|asound)\.so' <<<"$needed")
[ -z "$linked" ] || fail "linked at start rather than loaded when used: $linked"
echo "libraries: ok ($(wc -l <<<"$needed") linked: $(tr '\n' ' ' <<<"$needed"))"
