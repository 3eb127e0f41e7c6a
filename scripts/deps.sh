#!/usr/bin/env bash
# Installs the Debian packages that one purpose needs, and nothing more:
#   deps.sh build     compile and run the program (make, make run, make install)
#   deps.sh test      build, plus what the tests use (make test), lintian and
#                     devscripts' hardening-check for the package among them,
#                     valgrind for the benchmark harness's smoke run
#   deps.sh bench     build, plus the benchmark library, vim for the references,
#                     strace for the system call counts and valgrind for the
#                     instruction counts (make bench)
#   deps.sh package   build, plus what makes the Debian package (make deb)
#   deps.sh fuzz      build, plus clang and its libFuzzer (make fuzz)
# Says what it installs; as root it runs apt-get, otherwise sudo apt-get.
set -eu
purpose=${1:-build}
# Printing (CUPS, PDF with an embedded font) and sound (the sound server, ALSA).
build=(cmake g++ make ninja-build pkg-config libncurses-dev
       libcups2-dev libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
       libpulse-dev libasound2-dev)
# The tests run a CUPS server and a PulseAudio server of their own and read PDFs.
servers=(cups-daemon cups-client poppler-utils pulseaudio pulseaudio-utils)
case "$purpose" in
  build) need=("${build[@]}") ;;
  test) need=("${build[@]}" libgtest-dev libgmock-dev tmux python3 mandoc groff-base dpkg-dev file binutils locales strace rsync valgrind
             lintian devscripts "${servers[@]}") ;;
  bench) need=("${build[@]}" libbenchmark-dev vim strace valgrind) ;;
  package) need=("${build[@]}" dpkg-dev file) ;;
  fuzz) need=("${build[@]}" clang libclang-rt-14-dev) ;;
  *) echo "deps.sh: unknown purpose '$purpose' (build, test, bench, package or fuzz)" >&2; exit 2 ;;
esac
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing the Debian packages that '$purpose' needs: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Not root and no sudo: install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
