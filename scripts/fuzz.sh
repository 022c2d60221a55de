#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan and runs each for the given number
# of seconds (20 by default), all five at once. Extra arguments go to ctest (-R profile, say).
#   ./scripts/fuzz.sh            # what ./scripts/test.sh runs
#   ./scripts/fuzz.sh 3600       # an hour each
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES $VG_FUZZ_PACKAGES

seconds=${1:-20}
[ $# -gt 0 ] && shift
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_FUZZ=ON \
  -DVG_TESTS=OFF -DVG_BENCH=OFF -DVG_WERROR=ON -DVG_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz --target fuzzers
ctest --test-dir build-fuzz -L fuzz -j 5 --timeout $((seconds + 300)) --output-on-failure "$@"
