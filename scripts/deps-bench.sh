#!/usr/bin/env bash
# Installs what make bench needs beyond the build: vim, the reference of the
# terminal rows, and strace, which counts the system calls of the record passes.
# As root it installs what is missing; otherwise it names what is missing and
# the benchmark runs without those figures.
set -eu
need=(vim strace)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another apt may hold the lock for a while.
  for _ in $(seq 30); do
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" && exit 0
    sleep 10
  done
  echo "deps-bench: could not install ${missing[*]}" >&2
  exit 1
else
  echo "Missing packages for the benchmark: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
fi
