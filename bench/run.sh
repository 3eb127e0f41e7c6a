#!/usr/bin/env bash
# Runs every benchmark script of this folder (*_bench.sh) against the
# optimised build given as $1 and prints their figures.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
status=0
for script in "$here"/*_bench.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script" .sh)"
  bash "$script" "$build" || status=1
done
exit $status
