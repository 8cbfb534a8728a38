#!/usr/bin/env bash
# Names the remote access tunnel program in the installation file that the
# network access library reads:
#   <common>/kvt/kvt REMOTE/kvt REMOTE DeviceAccess.info, [Installation] Path=
# <common> is $KVT_COMMON_APPDATA, default /var/lib (as the library takes it).
# Usage: scripts/install-remote-access.sh [PROGRAM]   (default: build/bin/kvt-remote-access)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/bin/kvt-remote-access}")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
folder="${KVT_COMMON_APPDATA:-/var/lib}/kvt/kvt REMOTE"
mkdir -p "$folder"
printf '[Installation]\nPath=%s\n' "$program" > "$folder/kvt REMOTE DeviceAccess.info"
echo "wrote $folder/kvt REMOTE DeviceAccess.info"
