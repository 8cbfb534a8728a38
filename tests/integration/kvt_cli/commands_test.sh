#!/usr/bin/env bash
# kvt against simulated devices: every command's result, its --json document
# (parsed by python3) and its exit status; usage errors, numbers out of range,
# missing files and unreachable devices. Runs inside scripts/isolated.sh
# (exits 77, "skipped", outside).
# Usage: commands_test.sh BIN-DIR FLEET-FILE
set -uo pipefail
. "$(dirname "$0")/kvt_env.sh" "$1" "$2"
files=$work/files

# The command line itself: usage errors give 2 before anything is sent.
run help 0 "" -- --help
for command in search status read write get put firmware call stream admin password; do has help "$command"; done
run read-help 0 "" -- read --help
has read-help "hexadecimal with 0x"
while IFS='|' read -r name args; do
  # shellcheck disable=SC2086
  run "usage-$name" 2 "" -- $args
  has "usage-$name.err" "help"
done <<'CASES'
no-command|
unknown-command|erase KVT-CLI1
read-no-address|read KVT-CLI1
read-not-a-number|read KVT-CLI1 12ab
write-no-value|write KVT-CLI1 0x420000
write-hex-garbage|write KVT-CLI1 0x420000 0xZZ
stream-bad-list|stream KVT-CLI1 1,,2
stream-twice|stream KVT-CLI1 1,0-2
admin-bad-action|admin KVT-CLI1 erase
admin-unknown-key|admin KVT-CLI1 set colour=red
admin-get-with-settings|admin KVT-CLI1 get ip=10.0.0.1
netbios-get|--netbios get KVT-CLI1 /x
bad-port|--port 70000 status KVT-CLI1
CASES

# Numbers out of range: exit 1 with the range code and its name.
while IFS='|' read -r name args; do
  # shellcheck disable=SC2086
  run "range-$name" 1 "" -- $args
  has "range-$name.err" "-6 (KLTCP_ERR_RANGE)"
done <<'CASES'
address|read KVT-CLI1 0x100000000
count|read KVT-CLI1 0 65537
count-zero|read KVT-CLI1 0 0
past-the-end|read KVT-CLI1 0xFFFFFFFF 2
value|write KVT-CLI1 0x420000 65536
channel|stream KVT-CLI1 570
kind|firmware KVT-CLI1 /dev/null --kind 11
CASES

# Status and search, text and JSON.
run status 0 "" -- status KVT-CLI1
has status "Long name:        Bench one"
has status "Year, serial:     2012, 123456"
run status-json 0 "" -- --json status KVT-CLI1
is status-json '[d[k] for k in ("ok", "name", "address", "device_type", "software_version", "long_name", "family", "serial_number", "connected_pc")]' \
  '[true, "KVT-CLI1", "127.0.0.2", 25, 40600, "Bench one", "Test family", 123456, null]'
run unreachable 1 "" -- --json status KVT-NONE
has unreachable.err "KVT-NONE does not answer"
is unreachable '[d["ok"], d["error"]["code"], d["error"]["name"]]' '[false, -3268, "KLTCP_ERR_UNRESOLVED"]'
run search 0 "" -- --json search
is search 'sorted((x["name"], x["address"], x["device_type"]) for x in d["devices"])' \
  '[["KVT-CLI1", "127.0.0.2", 25], ["KVT-PW1", "127.0.0.3", 24]]'

# Memory: words written, then read back in both number forms.
run write 0 "" -- write KVT-CLI1 0x420010 1 0x2 65535 0xBEEF
has write "4 words written to 0x00420010 of KVT-CLI1"
run read 0 "" -- read KVT-CLI1 4325392 4
has read "0x00420010: 0x0001 0x0002 0xFFFF 0xBEEF"
run read-json 0 "" -- --json read KVT-CLI1 0x420011 2
is read-json '[d["ok"], d["address"], d["values"]]' '[true, 4325393, [2, 65535]]'
run write-one 0 "" -- write KVT-CLI1 0x420010 0x1234
run read-one 0 "" -- read KVT-CLI1 0x420010
has read-one "0x00420010: 0x1234 (4660)"
run read-unreachable 1 "" -- read KVT-NONE 0
has read-unreachable.err "no session to KVT-NONE: -3268 (KLTCP_ERR_UNRESOLVED)"

# Files: a round trip of 100000 bytes through the device (more than one read
# piece), byte for byte, with the default local name; missing files.
head -c 100000 /dev/urandom >"$files/blob.bin"
run put 0 "" -- --json put KVT-CLI1 "$files/blob.bin" /mnt/intern/blob.bin
is put '[d["ok"], d["bytes"], d["verified"]]' '[true, 100000, true]'
cmp -s "$files/blob.bin" "$work/devices/KVT-CLI1/mnt/intern/blob.bin" || fail "put: the device file differs"
# The default local name is the last part of the device path, "\\" or "/".
mkdir "$files/back"
(cd "$files/back" && "$kvt" --port "$port" get KVT-CLI1 '\mnt\intern\blob.bin' >"$work/get" 2>&1) ||
  fail "get: failed: $(cat "$work/get")"
cmp -s "$files/blob.bin" "$files/back/blob.bin" || fail "get: the local copy differs"
run get-named 0 "" -- --json get KVT-CLI1 /mnt/intern/blob.bin "$files/named.bin"
is get-named '[d["ok"], d["bytes"]]' '[true, 100000]'
cmp -s "$files/blob.bin" "$files/named.bin" || fail "get-named: the local copy differs"
run get-missing 1 "" -- get KVT-CLI1 /mnt/intern/none.bin "$files/none.bin"
has get-missing.err "-3281 (KLTCP_ERR_NOTFOUND)"
[ ! -e "$files/none.bin" ] || fail "get-missing: a local file was written"
run put-missing 1 "" -- put KVT-CLI1 "$files/none.bin" /mnt/intern/none.bin
has put-missing.err "cannot be opened: -70 (KLTCP_ERR_FILEOPEN)"
: >"$files/empty.bin"
run put-empty 1 "" -- put KVT-CLI1 "$files/empty.bin" /mnt/intern/empty.bin
has put-empty.err "-71 (KLTCP_ERR_FILEREAD)"

# Firmware: a program file with its version pattern, updated and verified;
# another file does not verify; a missing file is told before any traffic.
python3 - "$files" <<'PY'
import struct, sys
def program(version, body):
    return b"MZ" + bytes(30) + "KLIFPC1 ".encode("utf-16-le") + struct.pack("<I", version) + body
open(sys.argv[1] + "/klifpc1.exe", "wb").write(program(0x2A0107, bytes(range(256)) * 40))
open(sys.argv[1] + "/older.exe", "wb").write(program(0x2A0106, bytes(500)))
PY
run verify-before 1 "" -- firmware KVT-CLI1 "$files/klifpc1.exe" --verify-only
run firmware 0 "" -- --json firmware KVT-CLI1 "$files/klifpc1.exe"
is firmware '[d["ok"], d["kind"], d["updated"], d["verified"]]' '[true, 4, true, true]'
cmp -s "$files/klifpc1.exe" "$work/devices/KVT-CLI1/klifpc1.exe" || fail "firmware: the device program differs"
run verify 0 "" -- firmware KVT-CLI1 "$files/klifpc1.exe" --verify-only
has verify "KVT-CLI1 matches"
run verify-other 1 "" -- firmware KVT-CLI1 "$files/older.exe" --verify-only
has verify-other.err "-3283 (KLTCP_ERR_MISMATCH/ETHER_ERR_VERSION)"
run firmware-missing 1 "" -- firmware KVT-CLI1 "$files/none.exe"
has firmware-missing.err "-70 (KLTCP_ERR_FILEOPEN)"

# XML-RPC: the result value checked by Python's own XML-RPC parser; a fault
# gives exit status 1 and still shows the fault.
run call 0 "" -- --json call KVT-CLI1 GetDeviceInfo
is call '(lambda v: [d["fault"], v["Name"], v["Type"], v["SerialNumber"], v["Firmware"]])(__import__("xmlrpc.client").client.loads("<methodResponse><params><param>" + d["result_xml"] + "</param></params></methodResponse>")[0][0])' \
  '[false, "KVT-CLI1", 25, 123456, "2.7R2 SP3 (12.10.2012)"]'
run call-echo 0 "<value><array><data><value><i4>7</i4></value></data></array></value>" -- call KVT-CLI1 Echo -
has call-echo "<i4>7</i4>"
run call-fault 1 "" -- --json call KVT-CLI1 NoSuchMethod
is call-fault '[d["ok"], d["fault"], "faultCode" in d["result_xml"]]' '[false, true, true]'

# Administration by datagram: settings changed and read back.
run admin-set 0 "" -- admin KVT-CLI1 set ip=10.1.2.3 mask=255.255.255.0 gateway=10.1.2.1 long-name=Renamed
run admin-get 0 "" -- --json admin KVT-CLI1 get
is admin-get '[d["settings"][k] for k in ("ip", "mask", "gateway", "long-name", "dhcp")]' \
  '["10.1.2.3", "255.255.255.0", "10.1.2.1", "Renamed", false]'
run admin-bad-mask 1 "" -- admin KVT-CLI1 set mask=255.0.255.0
has admin-bad-mask.err "KLTCP_ERR_MASK"

# Passwords: read from standard input (no terminal here), checked by the
# log-in; only an accepted one is remembered, and never in the clear.
run locked 1 "" -- read KVT-PW1 0x420000
has locked.err "-3294 (KLTCP_ERR_LOGIN)"
run password-wrong 1 "not-it\n" -- password KVT-PW1 --remember
has password-wrong.err "-3294 (KLTCP_ERR_LOGIN)"
run password 0 "open-sesame\n" -- --json password KVT-PW1 --remember
is password '[d["ok"], d["accepted"], d["remembered"]]' '[true, true, true]'
run password-none 1 "" -- password KVT-PW1
# A later run logs in with the remembered password.
run unlocked 0 "" -- read KVT-PW1 0x420000
for file in "$work"/*; do
  [ -f "$file" ] && grep -q "open-sesame" "$file" && fail "the password appears in $(basename "$file")"
done
grep -rqs "open-sesame" "$work/user.hive" "$work/machine.hive" "$work/appdata" "$work/tool" &&
  fail "the password is stored in the clear"

finish kvt
