#!/usr/bin/env bash
# Checks the dynamic symbol tables of libws2_32 and libkvtplatform.
# Usage: check_exports.sh LIBWS2_32 LIBKVTPLATFORM WINSOCK_H
set -euo pipefail
ws2=$1 platform=$2 header=$3
platform_headers=$(dirname "$0")/../../../platform/kvtplatform/include/kvt
netbios_headers=$(dirname "$0")/../../../platform/netbios/include/kvt

defined() { nm -D --defined-only "$1" | awk '$2 == "T" {print $3}' | sed 's/@.*//' | sort; }

# libkvtplatform: every function its headers declare, and nothing else.
declared=$(grep -h 'KVT_PLATFORM_API' "$platform_headers"/*.h "$netbios_headers"/*.h | grep -v '#' | sed 's/(.*//' |
           grep -o '[A-Za-z_0-9]*$' | sort)
if [ "$(defined "$platform")" != "$declared" ]; then
  echo "libkvtplatform exports differ from its headers:"
  diff <(echo "$declared") <(defined "$platform") || true
  exit 1
fi

expected=$(sed -n 's/^ *X(\([A-Za-z_0-9]*\),.*/\1/p' "$header" | sort)
[ "$(echo "$expected" | wc -l)" -eq 32 ] || { echo "expected 32 names in $header"; exit 1; }

exported=$(defined "$ws2")
if [ "$exported" != "$expected" ]; then
  echo "libws2_32 exports differ from KVT_WS2_FUNCTIONS:"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi

status=0
for lib in "$ws2" "$platform"; do
  imported=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | sort)
  if clash=$(comm -12 <(echo "$expected") <(echo "$imported")) && [ -n "$clash" ]; then
    echo "$lib calls exported socket names by symbol: $clash"
    status=1
  fi
done
[ $status -eq 0 ] && echo "export tables match the headers; no socket name called by symbol"
exit $status
