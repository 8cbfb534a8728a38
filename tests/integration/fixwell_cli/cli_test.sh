#!/usr/bin/env bash
# fixwell-cli against simulated devices: exit status and output of every
# command. Runs inside scripts/isolated.sh (exits 77, "skipped", outside).
# Usage: cli_test.sh BIN-DIR FLEET-FILE KLB-FIXTURE
set -uo pipefail
klb=$3
. "$(dirname "$0")/../scripts/cli_env.sh" "$1" "$2"

# The table row of a network name, as "NAME NETWORK STATE CHECKED" with single blanks.
row() { awk -v n="$2" 'found && $2 == n { $1 = $1; print } /^Devicename +Networkname +State +Checked$/ { found = 1 }' "$work/$1"; }
row_is() { [ "$(row "$1" "$2")" = "$3" ] || fail "$1: row of $2 is '$(row "$1" "$2")', expected '$3'"; }

# The command line itself.
run help 0 "" -- --help
for command in search fix fix-remote fix-files restore-flash --port; do has help "$command"; done
run no-command 2 "" --
run unknown 2 "" -- repair KVT-FIX1
run fix-no-name 2 "" -- fix
run remote-both-answers 2 "" -- fix-remote KVT-RUN1 --yes --no
run remote-empty 2 "" -- fix-remote ""
run bad-port 2 "" -- search --port 70000

# Search: every state, the rows that need the fix checked with --preselect.
run search 0 "" -- search --preselect --port "$port"
has search "Network search started!"
row_is search KVT-FIX1 "Test KVT-FIX1 Fix required! yes"
row_is search KVT-OK1 "Climate KVT-OK1 OK! no"
row_is search KVT-RUN1 "Road KVT-RUN1 Running no"
row_is search KVT-BUSY1 "Vibration KVT-BUSY1 Connected no"
[ "$(ls "$work/tool"/Fixwell_*.log | wc -l)" -ge 1 ] || fail "search: no log file beside the library"

# Fix of named devices: a device that needs nothing passes, one that cannot be fixed or is not found fails.
run fix-busy 1 "" -- fix KVT-BUSY1 --port "$port"
has fix-busy 'KVT-BUSY1: state "Connected", cannot be fixed by this run: fail'
has fix-busy "Device count: 0!"
run fix-unknown 1 "" -- fix KVT-NONE --port "$port"
has fix-unknown "KVT-NONE: not found by the search: fail"
run fix 0 "" -- fix KVT-FIX1 KVT-OK1 --port "$port"
has fix 'KVT-OK1: state "OK!", nothing to fix: pass'
has fix "Device KVT-FIX1: pass!"
has fix "pass: 1, fail: 0!"
row_is fix KVT-FIX1 "Test KVT-FIX1 OK! no"

# The fix kept the image it first read in a backup file beside the log file.
backups=("$work/tool"/KVT-FIX1_*_flash.bin)
[ "${#backups[@]}" = 1 ] && [ -f "${backups[0]}" ] || fail "fix: no single backup file of KVT-FIX1: ${backups[*]}"
backup=${backups[0]}
[ "$(stat -c %s "$backup")" = 65536 ] || fail "fix: the backup file does not hold 0x8000 words"

# Restore: the file is read and checked whole before the device is touched.
run restore-usage 2 "" -- restore-flash KVT-FIX1
run restore-option 2 "" -- restore-flash KVT-FIX1 "$backup" --fast
run restore-missing 1 "" -- restore-flash KVT-FIX1 "$work/none.bin" --port "$port"
has restore-missing "Backup file refused: the file cannot be opened: -70!"
head -c 100 "$backup" >"$work/short.bin"
run restore-short 1 "" -- restore-flash KVT-FIX1 "$work/short.bin" --port "$port"
has restore-short "Backup file refused: the file has 100 bytes, not 65536 (0x8000 words): -71!"
head -c 65536 /dev/zero | tr '\0' '\377' >"$work/erased.bin"
run restore-foreign 1 "" -- restore-flash KVT-FIX1 "$work/erased.bin" --port "$port"
has restore-foreign "Backup file refused: the file holds no program image this tool knows"
lacks restore-foreign "Firmware written to flash"
run restore-forced 0 "" -- restore-flash KVT-FIX1 "$work/erased.bin" --force --port "$port"
has restore-forced "Flash restored!"
run restore 0 "" -- restore-flash KVT-FIX1 "$backup" --port "$port"
has restore "Verification succeeded!"
has restore "Flash restored!"
run search-restored 0 "" -- search --port "$port"
row_is search-restored KVT-FIX1 "Test KVT-FIX1 Fix required! no"
run fix-after-restore 0 "" -- fix KVT-FIX1 --port "$port"

# A device that stops answering once its sector is erased: the summary names the backup file.
run fix-cut 1 "" -- fix KVT-CUT1 --port "$port"
has fix-cut "Device KVT-CUT1: fail! Flash holds neither image, restore it from $work/tool/KVT-CUT1_"
cut_backups=("$work/tool"/KVT-CUT1_*_flash.bin)
[ -f "${cut_backups[0]}" ] || fail "fix-cut: no backup file of KVT-CUT1"

# Remote fix of a running device: --no refuses to stop it (fail), answers on standard input fix it.
run remote-no 1 "" -- fix-remote KVT-RUN1 --no --port "$port"
has remote-no "Answer (--no): No"
has remote-no "Device KVT-RUN1: fail!"
lacks remote-no "Device successfully fixed!"
run remote-stdin 0 'y\nn\n' -- fix-remote KVT-RUN1 --port "$port"
has remote-stdin "Do you want to terminate the measurement?"
has remote-stdin "Device KVT-RUN1 stopped!"
has remote-stdin "Device successfully fixed!"
has remote-stdin "Device KVT-RUN1: pass!"

# The fixes hold: the devices say so themselves.
run search-again 0 "" -- search --port "$port"
row_is search-again KVT-FIX1 "Test KVT-FIX1 OK! no"
row_is search-again KVT-RUN1 "Road KVT-RUN1 OK! no"

# A device list file beside the library replaces the network search; an unknown line gives an "Error" row.
printf '127.0.0.3\nKVT-NONE\n' >"$work/tool/DeviceList.txt"
run list-file 0 "" -- search --port "$port"
has list-file "Device list found!"
lacks list-file "Network search started!"
row_is list-file 127.0.0.3 "Climate 127.0.0.3 OK! no"
row_is list-file KVT-NONE "- KVT-NONE Error no"
rm "$work/tool/DeviceList.txt"

# Firmware files: fixed once, already fixed the second time; a file that cannot be read fails.
mkdir "$work/install"
cp "$klb" "$work/install/Klc54prg.klb"
run files 0 "" -- fix-files "$work/install/Klc54prg.klb"
has files "File fixed!"
run files-again 0 "" -- fix-files "$work/install/Klc54prg.klb"
has files-again "File was already fixed!"
printf 'IIKLNY\x06\x00\x00\x00' >"$work/install/DADspDAB4k.klb"
run files-bad 1 "" -- fix-files "$work/install/Klc54prg.klb"
has files-bad "File could not be read: -71!"
has files-bad "Message: The following file could not be fixed:"

finish fixwell-cli
