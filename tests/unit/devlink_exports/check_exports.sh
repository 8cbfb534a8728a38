#!/usr/bin/env bash
# Checks the dynamic symbol table of libkltcp20 against the complete export
# list, and that the public headers declare every exported function.
# Usage: check_exports.sh LIBKLTCP20 EXPECTED_EXPORTS PUBLIC_HEADER_DIR
set -euo pipefail
library=$1 list=$2 headers=$3

expected=$(grep -v '^#' "$list" | grep . | sort)
exported=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "W" {print $3}' | sed 's/@.*//' | sort)
declared=$(cat "$headers"/kltcp20*.h | grep -v '^ *#' | tr '\n' ' ' | grep -o 'KLTCP_API[^;(]*(' |
           sed 's/($//' | grep -o '[A-Za-z_0-9]*$' | sort)

status=0
if [ "$exported" != "$expected" ]; then
  echo "libkltcp20 exports differ from the list (< missing, > extra):"
  diff <(echo "$expected") <(echo "$exported") || true
  status=1
fi
if [ "$declared" != "$expected" ]; then
  echo "the public headers declare other functions than the list (< not declared, > not listed):"
  diff <(echo "$expected") <(echo "$declared") || true
  status=1
fi
data=$(nm -D --defined-only "$library" | awk '$2 ~ /^[BDGRV]$/ {print $3}')
if [ -n "$data" ]; then
  echo "libkltcp20 exports data objects: $data"
  status=1
fi
[ $status -eq 0 ] && echo "libkltcp20 exports exactly the $(echo "$expected" | wc -l) listed functions, all declared"
exit $status
