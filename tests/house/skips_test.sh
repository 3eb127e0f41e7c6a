#!/usr/bin/env bash
# The skip report of make test: it names each skipped test with its reason,
# and under CI=true fails for a skip that is not on the hardware list.
#   skips_test.sh SOURCE_DIR
set -u
top=${1:?source dir}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/proplex-skips.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$tmp/allowed" <<'LIST'
# a comment
Card.* | needs a card
LIST
# A GoogleTest skip, a script's skip and a test that ran.
cat >"$tmp/some.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite tests="3" skipped="2">
  <testcase name="Card.Plays" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] Card.Plays
x_test.cpp:9: Skipped
no card here

[  SKIPPED ] Card.Plays (0 ms)
</system-out></testcase>
  <testcase name="e2e.printers_test" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>private_cupsd: cupsd is not installed
SKIP: no CUPS server of our own can run here
</system-out></testcase>
  <testcase name="Ran.Fine" status="run"><system-out>ok</system-out></testcase>
</testsuite>
XML
sed '/e2e.printers_test/,/<\/testcase>/d' "$tmp/some.xml" >"$tmp/hardware.xml"
grep -q Card.Plays "$tmp/hardware.xml" && ! grep -q printers "$tmp/hardware.xml" || fail "fixture not made"

run() { out=$(CI=$1 python3 "$top/tests/skips.py" "$2" "$tmp/allowed" 2>&1); status=$?; }

run "" "$tmp/some.xml"
[ $status -eq 0 ] || fail "without CI a skip fails the run: $out"
grep -qF "Card.Plays: no card here [allowed: needs a card]" <<<"$out" || fail "no reason for the listed skip: $out"
grep -qF "e2e.printers_test: private_cupsd: cupsd is not installed; SKIP: no CUPS server of our own can run here" <<<"$out" ||
  fail "no reason for the script's skip: $out"
grep -q "Ran.Fine" <<<"$out" && fail "a test that ran is listed: $out"

run true "$tmp/some.xml"
[ $status -eq 1 ] || fail "CI=true passes an unlisted skip (status $status): $out"
run true "$tmp/hardware.xml"
[ $status -eq 0 ] || fail "CI=true fails a listed hardware skip: $out"
echo "skips_test: reasons shown; CI fails for unlisted skips only"
