#!/usr/bin/env bash
# What the idle main menu costs: starts the optimised build's program in
# tmux, goes to the main menu and, for 10 seconds without a key, measures
# the CPU time the process uses and reads the clock on row 1 about once a
# second. Prints the CPU as a percentage of one core; fails only when the
# clock did not change between two readings.
set -u
build=$(cd "${1:-build-bench}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh"
e2e_init "$build/proplex"
e2e_start
e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter
e2e_wait_at 5 36 "PROPLEX 3.0"
pid=$(e2e_pid) || e2e_fail "no program process"

# CPU time in nanoseconds: the scheduler's own count where the kernel keeps
# it, else user and system clock ticks.
cpu_ns() {
  if [ -r "/proc/$pid/schedstat" ]; then
    read -r ns _ <"/proc/$pid/schedstat"
    echo "$ns"
  else
    local stat ticks
    stat=$(cat "/proc/$pid/stat")
    stat=${stat##*) }
    read -r -a f <<<"$stat"
    ticks=$((f[11] + f[12]))
    echo $((ticks * 1000000000 / $(getconf CLK_TCK)))
  fi
}
now_ns() { date +%s%N; }

sleep 1  # let the menu settle
t0=$(now_ns)
c0=$(cpu_ns)
readings=()
stuck=0
prev=$(e2e_text_at 1 72 8)
# A reading every 1.1 s: at least a second apart even when the screen lags a tick.
for _ in $(seq 9); do
  sleep 1.1
  cur=$(e2e_text_at 1 72 8)
  readings+=("$cur")
  [ "$cur" = "$prev" ] && stuck=$((stuck + 1))
  prev=$cur
done
t1=$(now_ns)
c1=$(cpu_ns)

awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN {
  printf "idle main menu: %.3f%% of one core (%.1f ms CPU in %.2f s)\n", 100 * c / t, c / 1e6, t / 1e9 }'
echo "clock readings: ${readings[*]}"
if [ "$stuck" -ne 0 ]; then
  echo "the clock did not change between $stuck of 9 readings" >&2
  exit 1
fi
echo "the clock changed between every two readings"
