#!/usr/bin/env bash
# Builds Vortiglade with warnings as errors and runs every test: unit tests on the headless
# driver and end-to-end tests of the real binary on an X server (Xvfb), then each fuzz target
# for 20 seconds under ASan and UBSan (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES $VG_TEST_PACKAGES $VG_FUZZ_PACKAGES

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
scripts/fuzz.sh 20
