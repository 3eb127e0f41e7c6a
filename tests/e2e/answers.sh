# Sourced by the end-to-end tests of the arrears, the tax summary and each
# folder's own report, whose checks are in Python (answers_lib.py):
#   source "$(dirname "$0")/answers.sh" "$1"   # the binary
#   answers_python <<'PY' || exit 1            # then: from answers_lib import *
set -u
ANSWERS_BIN=$(readlink -f "$1")
ANSWERS_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v python3 >/dev/null || { echo "$(basename "$0"): python3 is not installed" >&2; exit 1; }
# The sanitizers' list of the leaks of fontconfig they let pass is no word of the program's.
[ -n "${LSAN_OPTIONS:-}" ] && export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"
ANSWERS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-answers.XXXXXX")
trap 'rm -rf "$ANSWERS_TMP"' EXIT

# answers_python: the Python on standard input, which finds answers_lib
# and, through it, the binary and the temporary folder.
answers_python() {
  PYTHONPATH="$ANSWERS_HERE${PYTHONPATH:+:$PYTHONPATH}" python3 - "$ANSWERS_TMP" "$ANSWERS_BIN"
}
