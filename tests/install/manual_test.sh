#!/usr/bin/env bash
# The manual page: it lints clean with mandoc and groff, carries a real date,
# names the program and its version (never BSD) in the header and footer of
# both, and has every section and names every option, file, environment
# variable and exit status the program has. The README's table of options
# names every option of the program's option table too.
#   manual_test.sh SOURCE_DIR
set -u
src=$(cd "$1" && pwd)
man="$src/doc/proplex.1"
fail() { printf 'FAIL: %b\n' "$*" >&2; exit 1; }

# mandoc also looks up each cross reference in the machine's mandoc.db and
# says when that database is older than the pages installed since: a fact of
# the machine, not of the page, so that line alone is let pass. The pages
# the references name are checked below.
# The .Os line names the program on purpose, which mandoc's style check
# (NetBSD's habits) remarks on: that remark alone is let pass too.
lint=$(mandoc -T lint "$man" 2>&1)
lint=$(grep -v -e 'outdated mandoc.db lacks' -e 'STYLE: operating system explicitly specified: Os Proplex' <<<"$lint")
[ -z "$lint" ] || fail "mandoc -T lint: $lint"
warn=$(groff -ww -mandoc -z "$man" 2>&1)
[ -z "$warn" ] || fail "groff -ww: $warn"
grep -q '^\.Dd [A-Z][a-z]* [0-9]\{1,2\}, 20[0-9][0-9]$' "$man" || fail "the manual's date is not a date: $(grep '^\.Dd' "$man")"

version=$(sed -n 's/^project(proplex VERSION \([0-9]*\.[0-9]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
for formatter in "mandoc -T utf8" "groff -mandoc -T utf8"; do
  lines=$($formatter "$man" 2>/dev/null | col -b | grep '[^[:space:]]')
  head=$(head -n 1 <<<"$lines") foot=$(tail -n 1 <<<"$lines")
  case "$head$foot" in *BSD*) fail "$formatter: the header or footer says BSD:\n$head\n$foot" ;; esac
  grep -q '^PROPLEX(1)' <<<"$head" || fail "$formatter: the header does not name the page: $head"
  grep -qE "^Proplex $version[[:space:]].*[[:space:]]Proplex $version\$" <<<"$foot" ||
    fail "$formatter: the footer does not name Proplex $version: $foot"
done

page=$(MANWIDTH=80 mandoc -T utf8 "$man" | col -b)
for heading in KEYS "PRINTER SET-UP" FILES ENVIRONMENT "EXIT STATUS" EXPORT "ARREARS AND TAX SUMMARY" "SEE ALSO"; do
  grep -q "^$heading" <<<"$page" || fail "the manual has no section $heading"
done
for word in --data --printer --mono --no-center --sound --demo --export --output --help --version F2 F7 \
    --through --each arrears tax-summary \
    PROPLEX_DATA PROPLEX_PRINTER NO_COLOR CUPS_SERVER PULSE_SERVER XDG_DATA_HOME XDG_STATE_HOME \
    erased RENT.XD PXMAXREC.XD PROPLEX.LCK PROPLEX.JN1 PROPLEX.JN2 PROPLEX.JCY PROPLEX.JCW LPT1.TXT proplex.log "PRINT TAG" \
    "Main menu" "Data entry screen" Calculator "Erase files" Reports "lp(1)" "lpstat(1)" "cupsd(8)"; do
  grep -q -- "$word" <<<"$page" || fail "the manual does not mention $word"
done
# SEE ALSO names pages that the printing packages the program works with install.
for ref in man1/lp.1 man1/lpstat.1 man8/cupsd.8; do
  ls /usr/share/man/$ref* >/dev/null 2>&1 || fail "SEE ALSO names $ref, which no installed package has"
done
# Every exit status the program ends with has its entry.
status=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page")
for n in 0 1 2 3 4 "128 [+]n"; do
  grep -qE "^[[:space:]]+$n([[:space:]]|$)" <<<"$status" || fail "EXIT STATUS has no entry for $n:\n$status"
done
# Each option of the table, by its long name or its letter, in a row of the README's table.
options=$(sed -n "s/^    {\"\([a-z-]*\)\", '\{0,1\}\([^,']*\)'\{0,1\},.*/\1 \2/p" "$src/src/host/options.cpp")
[ "$(wc -l <<<"$options")" -gt 10 ] || fail "no option table read from src/host/options.cpp: $options"
rows=$(grep '^| `-' "$src/README.md")
while IFS=' ' read -r name letter; do
  grep -qE -- "\`--$name[ =\`]" <<<"$rows" || { [ "$letter" != 0 ] && grep -q -- "\`-$letter[ \`]" <<<"$rows"; } ||
    fail "the README's table of options has no row for --$name"
done <<<"$options"
echo "manual: ok"
