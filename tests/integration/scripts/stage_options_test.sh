#!/usr/bin/env bash
# The README's two commands in either order on one build folder: the demo's
# configuration (tests off) followed by test.sh's main stage must turn the
# tests back on, and a stage that finds no tests must fail rather than pass.
# Configure-only, in a folder of its own: no build.
# Usage: stage_options_test.sh SOURCE-DIR
set -euo pipefail
root=$1
source "$root/scripts/stage-options.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

configure() {
  cmake -S "$root" -B "$work/build" "$@" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log"; echo "configure failed: $*" >&2; exit 1; }
}
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$work/build/CMakeCache.txt"
}
expect() {  # NAME WANTED
  local got
  got=$(cached "$1")
  if [ "$got" != "$2" ]; then
    echo "after $stage: $1 is '$got', expected '$2'" >&2
    failed=1
  fi
}

stage="the demo"
configure "${demo_options[@]}"
expect KVT_BUILD_TESTS OFF
# A folder without tests: the stages' ctest call fails instead of passing.
if ctest --test-dir "$work/build" "${ctest_options[@]}" >"$work/ctest.log" 2>&1; then
  echo "ctest with the stages' options passed on a folder without tests" >&2
  failed=1
fi

stage="test.sh's main stage after the demo"
configure "${main_options[@]}"
expect KVT_BUILD_TESTS ON
expect KVT_BUILD_BENCH ON
expect KVT_SANITIZE ""
# The tests are registered with CTest again (those of scripts need no build).
if ! ctest --test-dir "$work/build" -N | grep -q "Total Tests: [1-9]"; then
  echo "no tests registered after $stage" >&2
  failed=1
fi

stage="the demo after test.sh"
configure "${demo_options[@]}"
expect KVT_BUILD_TESTS OFF

exit "$failed"
