#!/usr/bin/env bash
# kvt on a terminal and under Ctrl-C: the password is asked for without echo,
# progress lines appear on a terminal only, and an interrupted put or firmware
# update ends with exit status 1 and says what the device was left with.
# Runs inside scripts/isolated.sh (exits 77, "skipped", outside).
# Usage: terminal_test.sh BIN-DIR FLEET-FILE
set -uo pipefail
. "$(dirname "$0")/kvt_env.sh" "$1" "$2"
files=$work/files
device_files=$work/devices/KVT-CLI1

# on_terminal NAME INPUT ARGS...: kvt ARGS on a pseudo terminal (standard
# input, output and error), INPUT typed once the prompt is there; everything
# the terminal showed in $work/NAME, the exit status in $work/NAME.status.
on_terminal() {
  local name=$1 input=$2; shift 2
  python3 - "$work/$name" "$input" "$kvt" --port "$port" "$@" <<'PY'
import os, subprocess, sys, time
out_path, typed, command = sys.argv[1], sys.argv[2], sys.argv[3:]
master, slave = os.openpty()
child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
os.close(slave)
shown = b""
sent = not typed
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
    if not sent and b"Password for" in shown:
        os.write(master, typed.encode() + b"\n")
        sent = True
status = child.wait(timeout=60)
open(out_path, "wb").write(shown)
open(out_path + ".status", "w").write(str(status))
PY
  echo "---- $name (terminal): kvt $* -> $(cat "$work/$name.status")"
}

# The password: the prompt is shown, what is typed is not.
on_terminal password open-sesame password KVT-PW1
[ "$(cat "$work/password.status")" = 0 ] || { fail "password: exit status"; cat "$work/password"; }
has password "Password for KVT-PW1:"
has password "KVT-PW1 accepted the password"
lacks password "open-sesame"

# Progress lines on a terminal, none in a pipe.
head -c 4000000 /dev/urandom >"$files/four.bin"
run put 0 "" -- put KVT-CLI1 "$files/four.bin" /mnt/intern/four.bin
lacks put.err "verifying"
on_terminal put-terminal "" put KVT-CLI1 "$files/four.bin" /mnt/intern/four.bin
[ "$(cat "$work/put-terminal.status")" = 0 ] || fail "put-terminal: exit status"
has put-terminal "verifying ["

# Ctrl-C while a file or a firmware update goes to the device: whether the
# upload was cut or already complete, the tool says what the device holds.
head -c 67108864 /dev/zero >"$files/big.bin"
cp "$files/big.bin" "$files/big.exe"
interrupt() {  # NAME DEVICE-FILE -- ARGS...
  local name=$1 watched=$2; shift 3
  "$kvt" --port "$port" "$@" >"$work/$name" 2>"$work/$name.err" &
  local pid=$! status=0
  for _ in $(seq 1 1000); do
    [ -s "$watched" ] && break
    sleep 0.01
  done
  kill -INT "$pid"
  wait "$pid" || status=$?
  echo "---- $name: kvt $* interrupted -> $status"
  [ "$status" = 1 ] || fail "$name: exit status $status after Ctrl-C, expected 1"
  has "$name.err" "interrupted: "
}
interrupt put-interrupted "$device_files/mnt/intern/big.bin" -- put KVT-CLI1 "$files/big.bin" /mnt/intern/big.bin
grep -qE "interrupted: (the upload was cut: /mnt/intern/big.bin on KVT-CLI1 may be missing or incomplete|the upload of /mnt/intern/big.bin was complete)" \
  "$work/put-interrupted.err" || fail "put-interrupted: $(cat "$work/put-interrupted.err")"
interrupt firmware-interrupted "$device_files/klifpc1.exe" -- firmware KVT-CLI1 "$files/big.exe"
grep -qE 'interrupted: (the upload to KVT-CLI1 was cut: \\klifpc1.exe may be incomplete|the upload was complete)' \
  "$work/firmware-interrupted.err" || fail "firmware-interrupted: $(cat "$work/firmware-interrupted.err")"

finish "kvt terminal"
