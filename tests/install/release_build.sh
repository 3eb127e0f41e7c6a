#!/usr/bin/env bash
# The release build that `make` and `make deb` make, in a folder of the test
# build's own (kept, so that a second run only builds what changed), for the
# install and package tests that follow it. Warnings are errors under CI, as
# in the Makefile.
#   release_build.sh SOURCE_DIR RELEASE_DIR
set -eu
src=$1
rel=$2
werror=()
[ "${CI:-}" = true ] && werror=(-DPROPLEX_WERROR=ON)
if [ ! -f "$rel/build.ninja" ]; then
  cmake -S "$src" -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROPLEX_TESTS=OFF "${werror[@]}" \
    >"$rel.configure.log" 2>&1 || { cat "$rel.configure.log" >&2; exit 1; }
fi
cmake --build "$rel" -j 4 --target proplex manual
