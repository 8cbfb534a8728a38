#!/usr/bin/env bash
# Configures and builds one build folder quietly; shows the log when it fails.
# Usage: scripts/build.sh [--target T] DIR [CMAKE-ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=()
if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
dir=$1; shift
mkdir -p "$root/$dir"
log="$root/$dir/build.log"
if ! { cmake -S "$root" -B "$root/$dir" -DKVT_WERROR=ON "$@" &&
       cmake --build "$root/$dir" -j "$(nproc)" "${target[@]}"; } >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "build of $dir failed (full log: $log)" >&2
  exit 1
fi
echo "built $dir"
