#!/usr/bin/env bash
# Builds Vortiglade with warnings as errors and runs every test: unit tests on the headless
# driver and end-to-end tests of the real binary on an X server (Xvfb), then the fast renderer's
# worker threads under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES $VG_TEST_PACKAGES

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"

# The fast renderer's worker threads under ThreadSanitizer, in a build of their own.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON -DVG_TSAN=ON -DVG_SDL=OFF \
  -DVG_BENCH=OFF >/dev/null
cmake --build build-tsan --target engine_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/engine_tests --gtest_filter='FastPathTest.*' --gtest_brief=1
