#!/usr/bin/env bash
# Inside the namespace: start the default fleet, talk to it, stop it.
# Usage: scripts/demo-fleet.sh BUILD-DIR [FLEET-FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/$1/bin
fleet=${2:-$root/devicesim/fleets/default.fleet}
[ "${KVT_ISOLATED:-}" = 1 ] || { echo "run me through scripts/isolated.sh" >&2; exit 1; }

work=$(mktemp -d)
"$bin/kvt-devsim" --fleet "$fleet" --root "$work/devices" --ready-file "$work/ready" >"$work/devsim.log" 2>&1 &
sim=$!
stop_fleet() {
  kill -TERM "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_fleet EXIT

for _ in $(seq 1 100); do
  [ -e "$work/ready" ] && break
  kill -0 "$sim" 2>/dev/null || { cat "$work/devsim.log"; exit 1; }
  sleep 0.1
done
[ -e "$work/ready" ] || { echo "the simulator did not get ready"; cat "$work/devsim.log"; exit 1; }

echo "Simulated fleet:"
cat "$work/devsim.log"
echo
# Every device accepts a TCP connection on its own address.
while read -r name _ _ endpoint _; do
  address=${endpoint%:*}; port=${endpoint##*:}
  if exec 3<>"/dev/tcp/$address/$port"; then
    exec 3>&-
    echo "$name at $address:$port answers"
  else
    echo "$name at $address:$port does not answer"; exit 1
  fi
done <"$work/ready"
