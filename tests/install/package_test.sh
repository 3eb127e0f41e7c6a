#!/usr/bin/env bash
# Installing and packaging the release build: `cmake --install --strip` into
# a DESTDIR (what `make install` does) puts the stripped program, its manual
# gzipped and the licence under the prefix; CPack makes a .deb that lintian
# passes with no error and no warning, whose program is stripped and carries
# the hardening of a distribution's build (checked with readelf and with
# hardening-check), whose manual and changelog are gzipped without a time
# stamp, and whose copyright file is the licence in the machine-readable form.
#   package_test.sh RELEASE_DIR SOURCE_DIR
set -u
rel=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-package.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() { printf 'FAIL: %b\n' "$*" >&2; exit 1; }

# stripped FILE: no symbol table, no debug sections, no compiler notes.
stripped() {
  local sections
  sections=$(readelf -W -S "$1") || fail "readelf -S $1"
  grep -qE ' \.(symtab|debug_[a-z]+|comment) ' <<<"$sections" &&
    fail "$1 is not stripped:\n$(grep -E ' \.(symtab|debug_[a-z]+|comment) ' <<<"$sections")"
  return 0
}

# hardened FILE: a position-independent program, bound at start with its
# relocations read-only, with stack protection and the checked C calls.
hardened() {
  local header dynamic symbols segments
  header=$(readelf -W -h "$1") && dynamic=$(readelf -W -d "$1") && symbols=$(readelf -W --dyn-syms "$1") &&
    segments=$(readelf -W -l "$1") || fail "readelf on $1"
  grep -q 'Type: *DYN' <<<"$header" || fail "$1 is not position-independent: $(grep 'Type:' <<<"$header")"
  grep -q '(FLAGS_1).*PIE' <<<"$dynamic" || fail "$1 has no PIE flag:\n$(grep FLAGS <<<"$dynamic")"
  grep -qE '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)' <<<"$dynamic" || fail "$1 is not bound at start:\n$(grep FLAGS <<<"$dynamic")"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$1 has no read-only relocations"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$1 has no stack protection"
  grep -E ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" | grep -v __stack_chk_fail | grep -q . ||
    fail "$1 calls none of the checked C functions (_FORTIFY_SOURCE)"
  local check
  check=$(hardening-check "$1" 2>&1)
  for line in "Position Independent Executable: yes" "Stack protected: yes" "Fortify Source functions: yes" \
      "Read-only relocations: yes" "Immediate binding: yes"; do
    grep -qF "$line" <<<"$check" || fail "hardening-check $1 does not say '$line':\n$check"
  done
}

# gzipped FILE: a gzip file made at the highest compression with no name
# or time stamp in its header (gzip -9n), as a distribution's are.
gzipped() {
  gzip -t "$1" 2>/dev/null || fail "$1 is not gzipped"
  local header
  header=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
  # Bytes 3 (flags: no name), 4-7 (time: none) and 8 (extra flags: 02, the best compression).
  [ "${header:6:10}" = 0000000000 ] && [ "${header:16:2}" = 02 ] ||
    fail "$1 was not made with gzip -9n (header $header)"
}

# ---- the licence ----
grep -qx 'MIT License' "$src/LICENSE" || fail "LICENSE is not the MIT licence"
grep -qx 'Copyright (c) 2026 The Proplex authors' "$src/LICENSE" || fail "LICENSE names no copyright holder"
grep -q 'MIT licence' "$src/README.md" || fail "the README does not say under which licence the program is"

# ---- make install: the stripped program, the manual, the licence ----
DESTDIR="$TMP/root" cmake --install "$rel" --prefix /opt/proplex --strip >"$TMP/install.log" 2>&1 ||
  fail "install: $(cat "$TMP/install.log")"
got=$(cd "$TMP/root" && find . -type f | sort)
want=$(printf '%s\n' ./opt/proplex/bin/proplex ./opt/proplex/share/doc/proplex/changelog.Debian.gz \
  ./opt/proplex/share/doc/proplex/copyright ./opt/proplex/share/man/man1/proplex.1.gz)
[ "$got" = "$want" ] || fail "installed files:\n$got\nwant:\n$want"
installed="$TMP/root/opt/proplex/bin/proplex"
[ -x "$installed" ] || fail "the installed program is not executable"
"$installed" --version | grep -q '^proplex ' || fail "the installed program does not run"
stripped "$installed"
hardened "$installed"
size=$(stat -c %s "$installed")
[ "$size" -lt 2000000 ] || fail "the installed program is $size bytes: not stripped?"
gzipped "$TMP/root/opt/proplex/share/man/man1/proplex.1.gz"
cmp -s <(gzip -dc "$TMP/root/opt/proplex/share/man/man1/proplex.1.gz") "$src/doc/proplex.1" ||
  fail "the installed manual is not doc/proplex.1"

# ---- the Debian package ----
(cd "$TMP" && cpack -G DEB --config "$rel/CPackConfig.cmake" -B "$TMP/pkg" >"$TMP/cpack.log" 2>&1) ||
  fail "cpack: $(tail -20 "$TMP/cpack.log")"
deb=$(ls "$TMP"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb: $(tail -20 "$TMP/cpack.log")"
[ "$(dpkg-deb -f "$deb" Package)" = proplex ] || fail "package name $(dpkg-deb -f "$deb" Package)"

# lintian, with its information tags shown: any error or warning fails.
lint=$(lintian -I "$deb" 2>&1 | grep -v '^running with root privileges')
bad=$(grep -E '^[EW]: ' <<<"$lint")
[ -z "$bad" ] || fail "lintian:\n$lint"

contents=$(dpkg -c "$deb")
for f in ./usr/bin/proplex ./usr/share/man/man1/proplex.1.gz ./usr/share/doc/proplex/copyright \
    ./usr/share/doc/proplex/changelog.Debian.gz; do
  grep -q " $f\$" <<<"$contents" || fail "the package has no $f:\n$contents"
done
dpkg-deb -x "$deb" "$TMP/unpacked" || fail "dpkg-deb -x $deb"
u="$TMP/unpacked"
stripped "$u/usr/bin/proplex"
hardened "$u/usr/bin/proplex"
gzipped "$u/usr/share/man/man1/proplex.1.gz"
gzipped "$u/usr/share/doc/proplex/changelog.Debian.gz"
grep -q 'debug' <<<"$(file "$u/usr/bin/proplex")" && fail "the packaged program has debug symbols"
head -1 "$u/usr/share/doc/proplex/copyright" | grep -q '^Format: .*copyright-format/1.0/$' ||
  fail "the copyright file is not in the machine-readable format"
# The copyright file holds the licence's text, word for word.
diff <(sed -n '/^Permission/,$p' "$src/LICENSE" | tr -s ' \n' ' ') \
  <(sed -n '/^ Permission/,$p' "$u/usr/share/doc/proplex/copyright" | sed 's/^ \.$//; s/^ //' | tr -s ' \n' ' ') \
  >/dev/null || fail "the copyright file's licence is not the text of LICENSE"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$u/usr/share/doc/proplex/changelog.Debian.gz" | head -1 | grep -qF "proplex ($version)" ||
  fail "the changelog's latest entry is not version $version"

# What the package says of itself and what it asks for.
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the long description is too short:\n$description"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "dependencies not found by dpkg-shlibdeps: '$depends'"
grep -q 'libncursesw6\|libtinfo6' <<<"$depends" || fail "no curses library among the dependencies: '$depends'"
# The libraries loaded when first used, and the font of PDFs, are recommended, not required.
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libcups2 libcairo2 libfontconfig1 libpulse0 libasound2 fonts-dejavu-core; do
  grep -qw "$p" <<<"$recommends" || fail "the package does not recommend $p: '$recommends'"
  grep -qw "$p" <<<"$depends" && fail "the package requires $p, which it only uses when asked: '$depends'"
done
info=$(grep '^I: ' <<<"$lint" | tr '\n' ';')
echo "package: ok ($(basename "$deb"); lintian: no error, no warning; ${info:-no information tag})"
