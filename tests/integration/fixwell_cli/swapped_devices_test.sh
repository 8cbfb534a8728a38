#!/usr/bin/env bash
# fixwell-cli fix NAME after two devices changed places: the run before asked
# for one of them by its address (a device list file line), so the resolver
# file beside the library remembers that address for its name. The fix must
# read and patch the device that carries the name, not the one now at the
# remembered address. Runs inside scripts/isolated.sh (77 outside).
# Usage: swapped_devices_test.sh BIN-DIR [SANITIZER]
set -uo pipefail
sanitizer=${2:-}
[ "${KVT_ISOLATED:-}" = 1 ] || { echo "sockets only inside scripts/isolated.sh"; exit 77; }
fleet_text() {  # NAME-AT-.2 NAME-AT-.3
  printf '[device]\nname = %s\nlong_name = %s\ntype = 24\naddress = 127.0.0.2\nfirmware = 2.6R3 SP1 (12.03.2011)\nprogram = defective\n\n' "$1" "Bench-$1"
  printf '[device]\nname = %s\nlong_name = %s\ntype = 24\naddress = 127.0.0.3\nfirmware = 2.6R3 SP1 (12.03.2011)\nprogram = defective\n' "$2" "Bench-$2"
}
fleets=$(mktemp -d)
fleet_text SWAP-A SWAP-B >"$fleets/before"
fleet_text SWAP-B SWAP-A >"$fleets/after"
. "$(dirname "$0")/../scripts/cli_env.sh" "$1" "$fleets/before"
mv "$fleets"/* "$work/" && rmdir "$fleets"

row() { awk -v n="$2" 'found && $2 == n { $1 = $1; print } /^Devicename +Networkname +State +Checked$/ { found = 1 }' "$work/$1"; }
row_is() { [ "$(row "$1" "$2")" = "$3" ] || fail "$1: row of $2 is '$(row "$1" "$2")', expected '$3'"; }

# First run: SWAP-A asked for by its address.
printf '127.0.0.2\n' >"$work/tool/DeviceList.txt"
run by-address 0 "" -- search --port "$port"
row_is by-address 127.0.0.2 "Bench-SWAP-A 127.0.0.2 Fix required! no"
rm "$work/tool/DeviceList.txt"
grep -q "lastknownip=127.0.0.2" "$work/tool/NETCLNTS.INI" || fail "the resolver file does not remember 127.0.0.2"
cp "$work/tool/NETCLNTS.INI" "$work/resolver-before"

# Second run, the devices swapped: the fix by name patches SWAP-A at its new address.
restart_sim "$work/after"
run fix 0 "" -- fix SWAP-A --port "$port" --json "$work/fix.json"
has fix "Device SWAP-A: pass!"
address=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["devices"][0]["network_name"], d["devices"][0]["address"])' "$work/fix.json")
[ "$address" = "SWAP-A 127.0.0.3" ] || fail "fix: the report names '$address', expected 'SWAP-A 127.0.0.3'"
grep -q "lastknownip=127.0.0.3" "$work/tool/NETCLNTS.INI" || fail "the resolver file does not remember 127.0.0.3"
# Only SWAP-A was patched; the device at the old address still needs the fix.
run search 0 "" -- search --port "$port"
row_is search SWAP-A "Bench-SWAP-A SWAP-A OK! no"
row_is search SWAP-B "Bench-SWAP-B SWAP-B Fix required! no"

# A program that calls SWAP-A by name without asking for its status first
# (through the tool's copy of the device link, with the resolver file as the
# first run left it) is connected to SWAP-A too.
call_peer() {  # NAME: "STATUS PEER" of NetCall by NAME
  python3 - "$work/tool/libkltcp20.so" "$port" "$1" <<'PY'
import ctypes, sys
link = ctypes.CDLL(sys.argv[1])
port, name = sys.argv[2].encode(), sys.argv[3].encode()
registration = ctypes.c_uint32()
if link.KLTCP_RegisterToNet(port, ctypes.byref(registration)) != 0:
    sys.exit("no registration")
connection = ctypes.c_uint32(0xFFFFFFFF)
status = link.NetCall(registration, name, port, ctypes.byref(connection))
peer = ctypes.create_string_buffer(16)
if status == 0:
    link.KLTCP_GetPeerIP(connection, peer)
    link.NetHangup(connection)
link.KLTCP_UnRegisterFromNet(registration)
print(status, peer.value.decode())
PY
}
if [ -n "$sanitizer" ]; then
  echo "NetCall through python3: left out in a build with $sanitizer"
else
  cp "$work/resolver-before" "$work/tool/NETCLNTS.INI"
  peer=$(call_peer SWAP-A)
  [ "$peer" = "0 127.0.0.3" ] || fail "NetCall SWAP-A: '$peer', expected '0 127.0.0.3'"
  grep -q "lastknownip=127.0.0.3" "$work/tool/NETCLNTS.INI" || fail "NetCall: the resolver file does not remember 127.0.0.3"
fi

finish "swapped devices"
