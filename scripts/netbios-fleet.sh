#!/usr/bin/env bash
# Tries the NetBIOS transport on the simulated NetBIOS fleet: inside a private
# network namespace, a bridge becomes the NetBIOS adapter, kvt-devsim serves
# devicesim/fleets/netbios.fleet, and each argument is one kvt command line
# run with --netbios against it. Needs a build in build/ (./scripts/demo.sh
# makes one). Example:
#   scripts/netbios-fleet.sh "status u-Nodyra07000001" "read u-Nodyra07000001 0x100 4"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KVT_ISOLATED:-}" != 1 ]; then
  exec "$root/scripts/isolated.sh" "$0" "$@"
fi
bin=${KVT_BIN:-$root/build/bin}
[ -x "$bin/kvt" ] && [ -x "$bin/kvt-devsim" ] || { echo "no kvt and kvt-devsim in $bin: build first (./scripts/demo.sh)" >&2; exit 1; }
work=$(mktemp -d)
sim=
cleanup() {
  [ -n "$sim" ] && { kill -TERM "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
# NetBIOS needs an interface with a broadcast address; loopback is none.
ip link add nbfleet0 type bridge
ip addr add 10.90.0.1/24 dev nbfleet0
ip link set nbfleet0 up
# The devices run in a program of their own: the library resets the adapter,
# which would delete the names of its own program.
"$bin/kvt-devsim" --fleet "$root/devicesim/fleets/netbios.fleet" --ready-file "$work/ready" >"$work/devsim.log" 2>&1 &
sim=$!
while [ ! -e "$work/ready" ]; do
  kill -0 "$sim" 2>/dev/null || { cat "$work/devsim.log" >&2; exit 1; }
  sleep 0.1
done
cat "$work/devsim.log"
export KVT_REGISTRY_USER=$work/user.hive KVT_COMMON_APPDATA=$work NETVAN20_PROFILE_DIR=$work
status=0
for line in "$@"; do
  echo "\$ kvt --netbios $line"
  # shellcheck disable=SC2086
  "$bin/kvt" --netbios $line || status=1
done
exit "$status"
