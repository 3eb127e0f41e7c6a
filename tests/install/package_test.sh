#!/usr/bin/env bash
# Installing and packaging: `cmake --install` into a DESTDIR puts exactly the
# program and its manual in place under the prefix; the manual lints clean
# with mandoc and groff; CPack makes a .deb whose contents list both, whose
# dependencies dpkg-shlibdeps found, and which recommends the libraries the
# program loads when first used.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-package.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- make install, PREFIX and DESTDIR ----
DESTDIR="$TMP/root" cmake --install "$build" --prefix /opt/proplex >"$TMP/install.log" 2>&1 ||
  fail "install: $(cat "$TMP/install.log")"
got=$(cd "$TMP/root" && find . -type f | sort)
want=$(printf '%s\n' ./opt/proplex/bin/proplex ./opt/proplex/share/man/man1/proplex.1)
[ "$got" = "$want" ] || fail "installed files:\n$got\nwant:\n$want"
[ -x "$TMP/root/opt/proplex/bin/proplex" ] || fail "the installed program is not executable"
"$TMP/root/opt/proplex/bin/proplex" --version | grep -q '^proplex ' || fail "the installed program does not run"

# ---- the manual ----
lint=$(mandoc -T lint "$src/doc/proplex.1" 2>&1) || fail "mandoc -T lint: $lint"
[ -z "$lint" ] || fail "mandoc -T lint: $lint"
warn=$(groff -ww -mandoc -z "$src/doc/proplex.1" 2>&1)
[ -z "$warn" ] || fail "groff -ww: $warn"
page=$(MANWIDTH=80 mandoc -T utf8 "$src/doc/proplex.1" | col -b)
for heading in KEYS "PRINTER SET-UP" FILES ENVIRONMENT "EXIT STATUS" EXPORT; do
  grep -q "^$heading" <<<"$page" || fail "the manual has no section $heading"
done
for word in --data --printer --mono --sound --demo --export --output --help --version F2 F7 \
    PROPLEX_PRINTER NO_COLOR erased RENT.XD PXMAXREC.XD "Main menu" "Data entry screen" Calculator \
    "Erase files" Reports; do
  grep -q -- "$word" <<<"$page" || fail "the manual does not mention $word"
done

# ---- the Debian package ----
(cd "$TMP" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$TMP/pkg" >"$TMP/cpack.log" 2>&1) ||
  fail "cpack: $(tail -20 "$TMP/cpack.log")"
deb=$(ls "$TMP"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb: $(tail -20 "$TMP/cpack.log")"
contents=$(dpkg -c "$deb")
grep -q ' ./usr/bin/proplex$' <<<"$contents" || fail "the package has no ./usr/bin/proplex:\n$contents"
grep -q ' ./usr/share/man/man1/proplex.1' <<<"$contents" || fail "the package has no manual page:\n$contents"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "dependencies not found by dpkg-shlibdeps: '$depends'"
grep -q 'libncursesw6\|libtinfo6' <<<"$depends" || fail "no curses library among the dependencies: '$depends'"
# The libraries loaded when first used are named by the package itself.
recommends=$(dpkg-deb -f "$deb" Recommends)
for lib in libcups2 libcairo2 libfontconfig1 libpulse0 libasound2; do
  grep -qw "$lib" <<<"$recommends" || fail "the package does not recommend $lib: '$recommends'"
done
[ "$(dpkg-deb -f "$deb" Package)" = proplex ] || fail "package name $(dpkg-deb -f "$deb" Package)"
echo "package: ok ($(basename "$deb"); Depends: $depends; Recommends: $recommends)"
