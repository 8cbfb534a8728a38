#!/usr/bin/env bash
# Runs a command inside a private network namespace with only the loopback
# interface up, so that nothing it sends (broadcasts included) can reach a real
# network. Usage: scripts/isolated.sh COMMAND [ARG...]
set -euo pipefail
if [ "${KVT_ISOLATED:-}" = 1 ]; then
  exec "$@"
fi
unshare_args=(--net)
[ "$(id -u)" -eq 0 ] || unshare_args=(--user --map-root-user --net)
exec unshare "${unshare_args[@]}" -- env KVT_ISOLATED=1 bash -c '
  ip link set lo up
  # Limited broadcasts (255.255.255.255) go out on loopback inside the namespace.
  ip route add broadcast 255.255.255.255 dev lo table local 2>/dev/null || true
  exec "$@"' isolated "$@"
