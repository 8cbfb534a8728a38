#!/usr/bin/env bash
# fixwell-cli --json against the default fleet of simulated devices: the
# document's shape and values for search, fix, fix-remote and fix-files, pure
# JSON on standard output with "-", and exit statuses as without the report.
# Runs inside scripts/isolated.sh (exits 77, "skipped", outside).
# Usage: json_report_test.sh BIN-DIR FLEET-FILE KLB-FIXTURE
set -uo pipefail
klb=$3
. "$(dirname "$0")/../scripts/cli_env.sh" "$1" "$2"

# value FILE EXPR: the Python expression EXPR over the document `d` (and the
# device or file entry `e(NAME)`), printed as JSON.
value() {
  python3 - "$1" "$2" <<'PY' 2>&1
import json, sys
d = json.load(open(sys.argv[1]))
def e(name):
    entries = d.get("devices", d.get("files", []))
    found = [x for x in entries if x.get("network_name", x.get("path")) == name or x.get("requested") == name]
    return found[0] if len(found) == 1 else {"missing or twice": name}
print(json.dumps(eval(sys.argv[2])))
PY
}
# is FILE EXPR EXPECTED-JSON
is() {
  local got
  got=$(value "$work/$1" "$2")
  [ "$got" = "$3" ] || fail "$1: $2 is $got, expected $3"
}

# The shape every report has, whatever the command.
frame_is() {
  local name=$1 command=$2 status=$3 entries=$4
  is "$name" "sorted(d) == sorted([\"command\", \"$entries\", \"end\", \"exit_status\", \"log_file\", \"start\", \"tool\", \"version\"])" true
  is "$name" 'd["tool"], d["command"], d["exit_status"]' "[\"fixwell-cli\", \"$command\", $status]"
  is "$name" 'bool(__import__("re").fullmatch(r"\d+\.\d+\.\d+", d["version"]))' true
  is "$name" 'all(__import__("re").fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}", d[k]) for k in ("start", "end"))' true
  is "$name" 'd["start"] <= d["end"]' true
  is "$name" "__import__('os').path.isfile(d['log_file']) and d['log_file'].startswith('$work/tool/')" true
}

# Command lines with the report.
run json-missing 2 "" -- search --json
run json-option 2 "" -- search --json --port "$port"
run json-restore 2 "" -- restore-flash KVT-FIX1 "$work/none.bin" --json "$work/r.json"
run help 0 "" -- --help
has help "--json FILE"

# Search: one entry per device with the state found; the exit status as without the report.
run search-plain 0 "" -- search --port "$port"
run search 0 "" -- search --port "$port" --json "$work/search.json"
frame_is search.json search 0 devices
is search.json 'len(d["devices"])' "$(grep -c '^\[device\]' "$env_fleet")"
is search.json 'e("KVT-FIX1")' '{"name": "Test", "network_name": "KVT-FIX1", "requested": "KVT-FIX1", "address": "127.0.0.2", "device_type": 24, "firmware_version": null, "state_before": "Fix required!", "actions": ["state detected"], "tries": 0, "outcome": null, "failure": null, "backup_file": null}'
while IFS='|' read -r device state type; do
  is search.json "[e(\"$device\")[k] for k in (\"state_before\", \"device_type\")]" "[\"$state\", $type]"
done <<'CASES'
KVT-OK1|OK!|25
KVT-NEW1|Pattern not found!|24
KVT-RUN1|Running|25
KVT-BUSY1|Connected|24
KVT-T23|OK!|23
CASES

# Fix of named devices: only those in the report; the one that cannot be fixed
# fails (exit 1 as without the report); the fixed one names its backup file.
run fix 1 "" -- fix KVT-FIX1 KVT-BUSY1 KVT-NONE --json "$work/fix.json" --port "$port"
frame_is fix.json fix 1 devices
is fix.json '[x["requested"] for x in d["devices"]]' '["KVT-FIX1", "KVT-BUSY1", "KVT-NONE"]'
is fix.json '[e("KVT-FIX1")[k] for k in ("state_before", "outcome", "failure", "tries", "address", "device_type")]' '["Fix required!", "pass", null, 1, "127.0.0.2", 24]'
is fix.json '"flash and loaded program patched, processor restarted" in e("KVT-FIX1")["actions"]' true
is fix.json '"2.6R3" in e("KVT-FIX1")["firmware_version"]' true
is fix.json '__import__("os").path.isfile(e("KVT-FIX1")["backup_file"]) and e("KVT-FIX1")["backup_file"].endswith("_flash.bin")' true
is fix.json '[e("KVT-BUSY1")[k] for k in ("state_before", "outcome", "failure", "backup_file")]' '["Connected", "fail", {"code": 0, "text": "state \"Connected\" cannot be fixed by this run"}, null]'
is fix.json '[e("KVT-NONE")[k] for k in ("name", "address", "outcome", "failure")]' '[null, null, "fail", {"code": 0, "text": "not found by the search"}]'

# Remote fix on standard output: the document alone there, the steps on
# standard error. A refused stop fails with the tool's code.
status=0
"$cli" fix-remote KVT-RUN1 --no --port "$port" --json - >"$work/remote.json" 2>"$work/remote.err" || status=$?
[ "$status" = 1 ] || fail "remote: exit status $status, expected 1"
frame_is remote.json fix-remote 1 devices
has remote.err "Device KVT-RUN1: fail!"
is remote.json '[e("KVT-RUN1")[k] for k in ("state_before", "outcome", "tries", "actions", "address")]' '["Running", "fail", 1, [], "127.0.0.5"]'
is remote.json 'e("KVT-RUN1")["failure"]["code"]' -11
run remote-yes 0 "y\nn\n" -- fix-remote KVT-RUN1 --port "$port" --json "$work/remote-yes.json"
is remote-yes.json '[e("KVT-RUN1")[k] for k in ("state_before", "outcome", "failure")]' '["Running", "pass", null]'
is remote-yes.json 'e("KVT-RUN1")["actions"][:2]' '["measurement stopped", "flash and loaded program patched, processor restarted"]'
# A failure that logs no code of its own gets the text of the tool's code.
run remote-busy 1 "" -- fix-remote KVT-BUSY1 --yes --port "$port" --json "$work/remote-busy.json"
is remote-busy.json '[e("KVT-BUSY1")[k] for k in ("address", "state_before", "outcome", "tries", "failure")]' '["127.0.0.6", "Connected", "fail", 5, {"code": -21, "text": "Device is connected to another PC"}]'

# Firmware files: fixed, then already fixed.
mkdir "$work/install"
cp "$klb" "$work/install/Klc54prg.klb"
run files 0 "" -- fix-files "$work/install/Klc54prg.klb" --json "$work/files.json"
frame_is files.json fix-files 0 files
is files.json 'd["files"]' "[{\"path\": \"$work/install/Klc54prg.klb\", \"state_before\": \"Fix required!\", \"actions\": [\"pattern patched in the file\"], \"outcome\": \"pass\", \"failure\": null}]"
run files-again 0 "" -- fix-files "$work/install/Klc54prg.klb" --json "$work/files-again.json"
is files-again.json '[d["files"][0][k] for k in ("state_before", "actions", "outcome")]' '["OK!", [], "pass"]'
printf 'IIKLNY\x06\x00\x00\x00' >"$work/install/DADspDAB4k.klb"
run files-bad 1 "" -- fix-files "$work/install/Klc54prg.klb" --json "$work/files-bad.json"
is files-bad.json "[x[\"outcome\"] for x in d[\"files\"]]" '["fail", "pass"]'
is files-bad.json 'd["files"][0]["failure"]' '{"code": -71, "text": "File could not be read"}'

# A report that cannot be written fails a run that would have passed.
run unwritable 1 "" -- search --port "$port" --json "$work/no-such-folder/r.json"
has unwritable "the report could not be written"

finish "fixwell-cli --json"
