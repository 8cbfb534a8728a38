#!/usr/bin/env bash
# Checks the dynamic symbol table of a shared library against the complete
# list of its exports, and that its public headers declare every exported
# function (declarations marked with the library's export macro).
# Usage: check_exports.sh LIBRARY EXPECTED_EXPORTS PUBLIC_HEADER_DIR HEADER_STEM API_MACRO
#   e.g. check_exports.sh libkltcp20.so list.txt devlink/include kltcp20 KLTCP_API
set -euo pipefail
library=$1 list=$2 headers=$3 stem=$4 macro=$5
name=$(basename "$library" | sed 's/\.so.*//')

expected=$(grep -v '^#' "$list" | grep . | sort)
# Demangled, so that a function with C++ linkage is listed by its name.
exported=$(nm -DC --defined-only "$library" | awk '$2 == "T" || $2 == "W" || $2 == "i" {print $3}' | sed 's/@.*//; s/(.*//' | sort)
declared=$(cat "$headers"/"$stem"*.h | grep -v '^ *#' | tr '\n' ' ' | grep -o "$macro[^;(]*(" |
           sed 's/($//' | grep -o '[A-Za-z_0-9]*$' | sort)

status=0
if [ "$exported" != "$expected" ]; then
  echo "$name exports differ from the list (< missing, > extra):"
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
  echo "$name exports data objects: $data"
  status=1
fi
[ $status -eq 0 ] && echo "$name exports exactly the $(echo "$expected" | wc -l) listed functions, all declared"
exit $status
