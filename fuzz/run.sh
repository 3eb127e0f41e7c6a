#!/usr/bin/env bash
# Runs every fuzz target for a set time, all at once (one core each), then
# prints a table of executions, time, coverage and the result.
#   bash fuzz/run.sh BUILD_DIR [SECONDS [TARGET...]]
# Each target works on its own copy of its corpus in BUILD_DIR/fuzz-runs/,
# which grows from run to run; new inputs that break something are left in
# its artifacts/ folder. Keep those that found a fault in fuzz/corpus/TARGET/.
set -u
build=$(readlink -f "$1")
seconds=${2:-600}
src=$(cd "$(dirname "$0")" && pwd)
targets=(program keydecode records journal)
[ $# -gt 2 ] && targets=("${@:3}")
runs=$build/fuzz-runs

pids=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$t
  [ -x "$bin" ] || { echo "fuzz: no target at $bin" >&2; exit 1; }
  mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
  rm -f "$runs/$t/log" "$runs/$t/status" "$runs/$t/seconds"
  # The program's inputs are key scripts: let them grow long.
  max_len=4096
  [ "$t" = program ] && max_len=8192
  ( start=$(date +%s)
    "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=$max_len \
      -print_final_stats=1 -artifact_prefix="$runs/$t/artifacts/" \
      "$runs/$t/corpus" "$src/corpus/$t" >"$runs/$t/log" 2>&1
    echo $? >"$runs/$t/status"
    echo $(($(date +%s) - start)) >"$runs/$t/seconds" ) &
  pids+=($!)
done
echo "fuzzing ${targets[*]} for $seconds s each; logs in $runs/TARGET/log"
wait "${pids[@]}"

failed=0
printf '%-10s %12s %8s %8s %8s %8s  %s\n' target executions seconds cov ft corpus result
for t in "${targets[@]}"; do
  log=$runs/$t/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(cat "$runs/$t/seconds" 2>/dev/null)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  status=$(cat "$runs/$t/status" 2>/dev/null || echo "?")
  result=ok
  if [ "$status" != 0 ]; then
    failed=1
    result="FAILED (status $status): $(ls "$runs/$t/artifacts" | tr '\n' ' ')"
  fi
  printf '%-10s %12s %8s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${secs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit $failed
