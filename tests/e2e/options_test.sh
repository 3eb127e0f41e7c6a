#!/usr/bin/env bash
# The command line of the real binary on a real terminal (a pseudo-terminal):
# every bad option ends with status 2, one line naming it and the hint on
# standard error, nothing on standard output, and not one byte sent to the
# terminal; help and version print and exit without touching it either.
set -u
BIN=$(readlink -f "$1")
command -v python3 >/dev/null || { echo "options_test: python3 is not installed" >&2; exit 1; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-options.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

# on_tty ARGS...: runs the program with its standard input and output on a
# pseudo-terminal and standard error in $TMP/err; prints what reached the
# terminal as hex to $TMP/tty and returns the program's status.
on_tty() {
  python3 - "$TMP" "$BIN" "$@" <<'PY'
import os, pty, sys
tmp, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    err = os.open(os.path.join(tmp, "err"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    os.dup2(err, 2)
    os.chdir(tmp)
    os.execv(argv[0], argv)
out = b""
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
open(os.path.join(tmp, "tty"), "wb").write(out)
sys.exit(os.waitstatus_to_exitcode(status))
PY
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Bad command lines and the first line each must print.
while IFS='|' read -r args line; do
  [ -n "$args" ] || continue
  # shellcheck disable=SC2086
  on_tty $args
  status=$?
  [ "$status" = 2 ] || fail "'$args': status $status, want 2"
  [ ! -s "$TMP/tty" ] || fail "'$args' wrote to the terminal: $(od -c "$TMP/tty" | head -3)"
  want=$(printf '%s\n%s' "$line" "Try 'proplex --help'.")
  [ "$(cat "$TMP/err")" = "$want" ] || fail "'$args' said '$(cat "$TMP/err")', want '$want'"
done <<'CASES'
--bogus|proplex: unknown option '--bogus'
-x|proplex: unknown option '-x'
--mono=yes|proplex: option '--mono' doesn't allow an argument
--help=foo|proplex: option '--help' doesn't allow an argument
--printer|proplex: option '--printer' needs a destination such as LPT1.TXT, '|lp' or cups
-p|proplex: option '-p' needs a destination such as LPT1.TXT, '|lp' or cups
--sound=loud|proplex: option '--sound' takes auto, bell or off, not 'loud'
--sound|proplex: option '--sound' needs a mode: auto, bell or off
--data|proplex: option '--data' needs a folder
--export xls|proplex: option '--export' takes csv, not 'xls'
extra|proplex: unexpected argument 'extra'
--data /nonexistent/books|proplex: option '--data' needs a folder that can be used: /nonexistent/books: No such file or directory
CASES

# Help and version: standard output only, status 0, no terminal modes.
python3 -c 'import sys' || exit 1
for args in --help -h --version -V; do
  "$BIN" $args >"$TMP/out" 2>"$TMP/err" </dev/null
  status=$?
  [ "$status" = 0 ] || fail "$args: status $status"
  [ ! -s "$TMP/err" ] || fail "$args wrote to standard error: $(cat "$TMP/err")"
  if ! grep -q $'\e' "$TMP/out"; then :; else fail "$args sent escape sequences"; fi
done
"$BIN" --help | grep -q '^Usage: proplex \[OPTION\]\.\.\.' || fail "--help shows no usage"
[ "$("$BIN" --help | wc -l)" -le 24 ] || fail "--help is longer than one screen"
[[ "$("$BIN" --version)" =~ ^proplex\ 3\.[0-9] ]] || fail "--version printed '$("$BIN" --version)'"
echo "options: ok"
