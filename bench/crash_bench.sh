#!/usr/bin/env bash
# Kills the program's record operations (add, delete, change, insert, on a database
# of a few thousand records on the real disk, each under the journal) with
# SIGKILL at random moments, runs the start-up recovery after each kill and
# checks that no record the operation did not aim at was lost or changed,
# that the count agrees and that the killed copy left the books unlocked.
# Then the cost of deleting record 1 of the largest database.
#   bash bench/crash_bench.sh BUILD_DIR
#   CRASH_RUNS (default 200), CRASH_RECORDS (default 3000), CRASH_SEED
set -eu
build=$(cd "${1:-build-bench}" && pwd)
driver="$build/bench/crash_driver"
runs=${CRASH_RUNS:-200}
records=${CRASH_RECORDS:-3000}
RANDOM=${CRASH_SEED:-$$}
[ -x "$driver" ] || { echo "crash_bench: $driver not built (PROPLEX_BENCH=ON)" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/proplex-crash-XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$driver" init "$dir" "$records"

damaged=0 between=0 finished=0 undone=0
declare -A ops=()
for ((run = 1; run <= runs; run++)); do
  "$driver" run "$dir" "$run" &
  pid=$!
  # 20 to 120 ms: past the start-up (reading the records) and into one of
  # the first few operations, which take a few milliseconds each.
  sleep "$(printf '0.%03d' $((20 + RANDOM % 100)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The operation the kill fell in (or after): the last intent of the log.
  last=$(grep -E "^[ADCN] " "$dir/ops.log" | tail -n 1 | cut -c1)
  last=${last:-none}
  if result=$("$driver" check "$dir"); then
    ops[$last]=$((${ops[$last]:-0} + 1))
    case "$result" in
      *finished*) finished=$((finished + 1)) ;;
      *"not done"*) undone=$((undone + 1)) ;;
      *) between=$((between + 1)) ;;
    esac
  else
    damaged=$((damaged + 1))
    echo "run $run: $result"
    # A fresh database, so that each run is judged on its own.
    "$driver" init "$dir" "$records"
  fi
done
echo "kills inside an operation: $((finished + undone)) (finished by recovery or before the kill: $finished, undone: $undone), between operations: $between"
echo "last operation begun at the kill: add ${ops[A]:-0}, delete ${ops[D]:-0}, change ${ops[C]:-0}, insert ${ops[N]:-0}"
echo "runs: $runs, damaged: $damaged"

"$driver" init "$dir" 32767
"$driver" cost "$dir"
[ "$damaged" -eq 0 ]
