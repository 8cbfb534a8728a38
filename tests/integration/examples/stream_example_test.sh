#!/usr/bin/env bash
# The C example stream_two_channels against two simulated streaming devices:
# it finds both, streams two channels for the seconds asked, and the counts it
# prints agree with what the devices sent (their samples count on by one from
# 0, so a channel's last value is its sample count minus one). Wrong arguments
# and an unknown device fail with their exit status. Runs inside
# scripts/isolated.sh (exits 77, "skipped", outside).
# Usage: stream_example_test.sh BIN-DIR FLEET-FILE
set -uo pipefail
cli_program=stream_two_channels
. "$(dirname "$0")/../scripts/cli_env.sh" "$1" "$2"
# The library's profile and settings stay in the test's folder.
export NETVAN20_PROFILE_DIR=$work KVT_REGISTRY_USER=$work/registry.db KVT_COMMON_APPDATA=$work

# channels_agree NAME SECONDS SAMPLES-PER-BLOCK: both channel lines are there,
# each count is whole blocks, the rate is the count over the time printed, and
# the last value is the count minus one (nothing lost, repeated or reordered).
channels_agree() {
  python3 - "$work/$1" "$2" "$3" <<'PY' || fail "$1: the channel lines do not agree (see above)"
import re, sys
text = open(sys.argv[1]).read()
seconds, block = int(sys.argv[2]), int(sys.argv[3])
lines = re.findall(r"^channel (\d+): (\d+) samples in ([\d.]+) s, (\d+) samples/s, last value (\d+)$", text, re.M)
ok = [int(c) for c, *_ in lines] == [0, 1]
for channel, samples, elapsed, rate, last in lines:
    samples, elapsed, rate, last = int(samples), float(elapsed), int(rate), int(last)
    good = (samples > 0 and samples % block == 0 and elapsed >= seconds
            and abs(rate - samples / elapsed) <= 1 + samples / elapsed * 0.01
            and last == (samples - 1) % 65536)
    if not good:
        print(f"channel {channel}: {samples} samples, {elapsed} s, {rate}/s, last {last}")
    ok = ok and good
print(text if not ok else "", end="")
sys.exit(0 if ok else 1)
PY
}

run first 0 "" -- 2 "$port"
has first "registered on port $port"
has first "found 2 device(s)"
has first '  KVT-DATA1 "Test bench hall 1"'
has first '  KVT-DATA2 "Climate chamber"'
has first "streaming channels 0 and 1 for 2 s"
grep -q "^session to KVT-DATA[12] open$" "$work/first" || fail "first: no session line"
device=$(sed -n 's/^session to \(.*\) open$/\1/p' "$work/first")
[ "$device" = KVT-DATA2 ] && block=40 || block=100
channels_agree first 2 "$block"

run named 0 "" -- 1 "$port" KVT-DATA2
has named "session to KVT-DATA2 open"
channels_agree named 1 40

run unknown 1 "" -- 1 "$port" KVT-NONE
has unknown "Ether_Open failed"
for args in "" "0" "3601 $port" "x" "1 70000" "1 $port KVT-DATA1 extra"; do
  # shellcheck disable=SC2086
  run "usage-${args// /_}" 2 "" -- $args
done
finish example
