#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace: the normal build, the fuzz targets on their seeds, and the
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/check-platform-calls.sh

./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=address,undefined
./scripts/isolated.sh ctest --test-dir build-asan --output-on-failure -j 2 --timeout 600 >build-asan/ctest.log 2>&1 ||
  { grep -vE "^ *[0-9]+/[0-9]+ Test|^ +Start" build-asan/ctest.log; exit 1; }
tail -n 3 build-asan/ctest.log

./scripts/build.sh --target fuzzers build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_FUZZERS=ON
./scripts/fuzz-smoke.sh build-fuzz

./scripts/build.sh build -DKVT_BUILD_BENCH=ON
./scripts/isolated.sh ctest --test-dir build --output-on-failure -j 2 --timeout 600
