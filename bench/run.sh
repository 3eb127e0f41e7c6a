#!/usr/bin/env bash
# Runs the benchmarks against the optimised build given as $1.
set -eu
build=${1:-build-bench}
echo "no benchmarks yet"
