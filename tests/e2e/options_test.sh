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
--export xls|proplex: option '--export' takes csv, arrears or tax-summary, not 'xls'
--print tax|proplex: option '--print' takes bookkeeping, entries, unit:NAME, arrears or tax-summary, not 'tax'
--print arrears --through|proplex: option '--through' needs a month: 1 to 12 or JAN to DEC
--print arrears --through 13|proplex: option '--through' takes 1 to 12 or JAN to DEC, not '13'
--export arrears --through 0|proplex: option '--through' takes 1 to 12 or JAN to DEC, not '0'
--export arrears --through june|proplex: option '--through' takes 1 to 12 or JAN to DEC, not 'june'
--print bookkeeping --through 3|proplex: option '--through' goes with '--print arrears' and '--export arrears'
--export tax-summary --through dec|proplex: option '--through' goes with '--print arrears' and '--export arrears'
--print arrears --copies 2|proplex: option '--copies' goes with the bookkeeping and unit reports
--print tax-summary --copies 2|proplex: option '--copies' goes with the bookkeeping and unit reports
--print arrears -o a.csv|proplex: option '--output' goes with '--export'
--print bookkeeping --each|proplex: option '--each' needs two '--data' or more: each one's report, then their sum
--print tax-summary --each -d .|proplex: option '--each' needs two '--data' or more: each one's report, then their sum
--print entries --each -d . -d /|proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'
--print arrears --each -d . -d /|proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'
--print unit:A --each -d . -d /|proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'
--export tax-summary --each -d . -d /|proplex: option '--each' goes with '--print bookkeeping' and '--print tax-summary'
--each=yes|proplex: option '--each' doesn't allow an argument
extra|proplex: unexpected argument 'extra'
--data /nonexistent/books|proplex: option '--data' needs a folder that can be used: /nonexistent/books: No such file or directory
CASES

# Arguments echoed in a message show their control characters escaped, as
# ls -b does: an escape sequence typed as an argument never reaches the
# terminal raw, a line break never splits the message.
mkdir -p "$TMP/books"
: >"$TMP/books/PXMAXREC.XD"
printf ' 0 \r\n' >"$TMP/books/PXMAXREC.XD"
: >"$TMP/books/RENT.XD"
check_escaped() {
  local want=$1 status=$2
  shift 2
  "$BIN" "$@" >"$TMP/out" 2>"$TMP/err" </dev/null
  local got=$?
  [ "$got" = "$status" ] || fail "$(printf '%q ' "$@"): status $got, want $status"
  ! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$TMP/err" || fail "$(printf '%q ' "$@") echoed a control character raw: $(od -c "$TMP/err" | head -3)"
  [ "$(head -n 1 "$TMP/err")" = "$want" ] || fail "$(printf '%q ' "$@") said '$(head -n 1 "$TMP/err")', want '$want'"
}
check_escaped "proplex: option '--sound' takes auto, bell or off, not '\\033[2J'" 2 --sound $'\e[2J'
check_escaped "proplex: unexpected argument 'a\\nb'" 2 $'a\nb'
check_escaped "proplex: cannot print the report of unit '\\033[2J': no unit is named '\\033[2J' in the books in $TMP/books" 1 \
  -d "$TMP/books" --print unit:$'\e[2J' -p "$TMP/out.txt"
check_escaped "proplex: option '--data' needs a folder that can be used: /nonexistent/x\\ty: No such file or directory" 2 \
  --data $'/nonexistent/x\ty'
# A folder's name in a refusal is escaped once, by the line that says it.
odd="$TMP/bk"$'\e[2J'
mkdir -p "$odd"
cp "$TMP/books/PXMAXREC.XD" "$TMP/books/RENT.XD" "$odd/"
echo "not a journal" >"$odd/PROPLEX.JN1"
check_escaped "proplex: cannot export the books: PROPLEX.JN1 is not a journal of this program, so it is neither used nor removed; the books are left as they are until it is moved out of $TMP/bk\\033[2J" 4 \
  --export csv -d "$odd"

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
