#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace: the build with AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets on their seeds, the build with ThreadSanitizer, and the
# normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-options.sh
./scripts/setup.sh
./scripts/check-platform-calls.sh

# Runs the tests of one build folder; prints only what failed, and the summary.
run_quietly() {
  ./scripts/isolated.sh ctest --test-dir "$1" "${ctest_options[@]}" >"$1/ctest.log" 2>&1 ||
    { grep -vE "^ *[0-9]+/[0-9]+ Test|^ +Start" "$1/ctest.log"; exit 1; }
  tail -n 3 "$1/ctest.log"
}

./scripts/build.sh build-asan "${asan_options[@]}"
run_quietly build-asan

./scripts/build.sh --target fuzzers build-fuzz "${fuzz_options[@]}"
./scripts/fuzz-smoke.sh build-fuzz

./scripts/build.sh build-tsan "${tsan_options[@]}"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" run_quietly build-tsan

./scripts/build.sh build "${main_options[@]}"
./scripts/isolated.sh ctest --test-dir build "${ctest_options[@]}"
