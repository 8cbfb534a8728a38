#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a short while on its seed corpus.
# Usage: scripts/fuzz-smoke.sh BUILD-DIR [SECONDS]
# An input that takes longer than 5 s fails the run, as a crash does: a parser
# whose time grows faster than its input is a fault too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/$1
seconds=${2:-20}
shopt -s nullglob
for target in "$dir"/bin/fuzz_*; do
  name=$(basename "$target")
  seeds=$root/fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  if ! "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$work" >"$dir/$name.log" 2>&1; then
    tail -n 40 "$dir/$name.log"
    echo "fuzz target $name failed" >&2
    exit 1
  fi
  rm -rf "$work"
  echo "fuzzed $name for ${seconds}s"
done
