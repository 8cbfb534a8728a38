#!/usr/bin/env bash
# Configures and builds one build folder quietly; shows the log when it fails.
# Usage: scripts/build.sh [--target T] DIR [CMAKE-ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=()
if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
dir=$1; shift
mkdir -p "$root/$dir"
# ccache, when present, keyed on paths relative to the checkout so that clean
# clones and work trees share what was compiled before.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
log="$root/$dir/build.log"
if ! { cmake -S "$root" -B "$root/$dir" -DKVT_WERROR=ON "${launcher[@]}" "$@" &&
       cmake --build "$root/$dir" -j "$(nproc)" "${target[@]}"; } >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "build of $dir failed (full log: $log)" >&2
  exit 1
fi
echo "built $dir"
