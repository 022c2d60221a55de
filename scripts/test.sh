#!/usr/bin/env bash
# Builds Vortiglade with warnings as errors and runs every test: unit tests on the headless
# driver and end-to-end tests of the real binary on an X server (Xvfb); then the unit tests once
# more in a build with AddressSanitizer and UndefinedBehaviorSanitizer, where any finding fails;
# then the fast renderer's worker threads under ThreadSanitizer; then each fuzz target for 20
# seconds under both sanitizers (scripts/fuzz.sh). It ends, however it ends, by listing each test
# that was skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES $VG_TEST_PACKAGES $VG_FUZZ_PACKAGES

# The builds whose tests ran in this run; only their logs are read for the skips.
tested=()
trap '[ ${#tested[@]} -eq 0 ] || python3 scripts/list-skipped.py "${tested[@]}"' EXIT

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON >/dev/null
cmake --build build-test
tested+=(build-test)
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON -DVG_SANITIZE=ON -DVG_BENCH=OFF \
  >/dev/null
cmake --build build-asan
tested+=(build-asan)
ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE e2e "$@"

# The fast renderer's worker threads under ThreadSanitizer, in a build of their own.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVG_WERROR=ON -DVG_TSAN=ON -DVG_SDL=OFF \
  -DVG_BENCH=OFF >/dev/null
cmake --build build-tsan --target engine_tests
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/engine_tests --gtest_filter='FastPathTest.*' --gtest_brief=1

scripts/fuzz.sh 20
