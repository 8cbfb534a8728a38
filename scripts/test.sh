#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace: the build with AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets on their seeds, the build with ThreadSanitizer, and the
# normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-platform-calls.sh

# Runs the tests of one build folder; prints only what failed, and the summary.
run_quietly() {
  ./scripts/isolated.sh ctest --test-dir "$1" --output-on-failure -j 2 --timeout 600 >"$1/ctest.log" 2>&1 ||
    { grep -vE "^ *[0-9]+/[0-9]+ Test|^ +Start" "$1/ctest.log"; exit 1; }
  tail -n 3 "$1/ctest.log"
}

./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=address,undefined
run_quietly build-asan

./scripts/build.sh --target fuzzers build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_FUZZERS=ON
./scripts/fuzz-smoke.sh build-fuzz

# ThreadSanitizer on all but the Qt dialog: Qt is not built with it, so the
# hand-over between its own threads would be reported as races.
./scripts/build.sh build-tsan -DKVT_SANITIZE=thread -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
run_quietly build-tsan

./scripts/build.sh build -DKVT_BUILD_BENCH=ON
./scripts/isolated.sh ctest --test-dir build --output-on-failure -j 2 --timeout 600
