#!/usr/bin/env bash
# make bench: the crash benchmark, then the pseudo-terminal harness, which
# measures every other figure beside its reference and prints one table with
# the crash benchmark's row in it. Exits 1 when a goal is missed.
#   bash bench/run.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)

log=$(mktemp "${TMPDIR:-/tmp}/proplex-crash-log-XXXXXX")
trap 'rm -f "$log"' EXIT
echo "== crash benchmark (kills during adds, deletes and changes)" >&2
bash "$here/crash_bench.sh" "$build" >"$log" 2>&1
crash_status=$?
summary=$(grep -E '^runs: [0-9]+, damaged: [0-9]+' "$log" | tail -n 1)
kills=$(grep -E '^kills inside an operation' "$log" | tail -n 1)
if [[ $summary =~ ^runs:\ ([0-9]+),\ damaged:\ ([0-9]+) ]]; then
  runs=${BASH_REMATCH[1]} damaged=${BASH_REMATCH[2]}
  met=yes
  [ "$crash_status" -eq 0 ] && [ "$damaged" -eq 0 ] || met=NO
  crash_row="books after a kill during an add, delete or change|$damaged damaged of $runs|-|-|0 damaged|$met"
else
  crash_row="books after a kill during an add, delete or change|not measured|-|-|0 damaged|NO"
  kills="the crash benchmark printed no result: $(tail -n 3 "$log" | tr '\n' ' ')"
fi

echo "== terminal, memory and record passes (pseudo-terminal harness)" >&2
"$build/bench/pty_bench" --proplex "$build/proplex" --row "$crash_row" --note "crash benchmark: $kills"
