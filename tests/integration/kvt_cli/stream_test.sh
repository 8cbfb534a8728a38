#!/usr/bin/env bash
# kvt stream against a simulated device that pushes 20 frames a second: a
# stream of N seconds written to CSV, whose sample counters are complete and in
# order in every channel, and whose summary matches the file.
# Runs inside scripts/isolated.sh (exits 77, "skipped", outside).
# Usage: stream_test.sh BIN-DIR FLEET-FILE
set -uo pipefail
. "$(dirname "$0")/kvt_env.sh" "$1" "$2"

run stream 0 "" -- --json stream KVT-CLI1 0,2-3 --seconds 2 --csv "$work/samples.csv"
check=$(python3 - "$work/samples.csv" "$work/stream" <<'PY'
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1])))
summary = json.load(open(sys.argv[2]))
problems = []
if rows[0] != ["channel", "sample", "value"]:
    problems.append("header %r" % rows[0])
seen = {}
for channel, sample, value in rows[1:]:
    channel, sample, value = int(channel), int(sample), int(value)
    expected = seen.get(channel, 0)
    # The device counts each channel's samples from 0 in 16 bits.
    if sample != expected or value != expected % 65536:
        problems.append("channel %d: sample %d value %d, expected %d" % (channel, sample, value, expected))
        break
    seen[channel] = expected + 1
if sorted(seen) != [0, 2, 3]:
    problems.append("channels %r" % sorted(seen))
counts = {c["channel"]: c["samples"] for c in summary["channels"]}
if counts != seen:
    problems.append("summary %r, file %r" % (counts, seen))
# 2 s of 20 frames of 16 samples: 640 per channel, give or take the start.
if not all(320 <= n <= 960 for n in seen.values()):
    problems.append("counts %r" % seen)
if not (summary["ok"] and summary["frames"] > 0 and 1.9 <= summary["seconds"] < 4):
    problems.append("summary %r" % summary)
print("; ".join(problems) or "ok")
PY
)
[ "$check" = ok ] || fail "stream: $check"

# A device that is not there, and a CSV file that cannot be created.
run stream-unreachable 1 "" -- stream KVT-NONE 0 --seconds 1
has stream-unreachable.err "-3268 (KLTCP_ERR_UNRESOLVED)"
run stream-no-folder 1 "" -- stream KVT-CLI1 0 --seconds 1 --csv "$work/no-such-folder/s.csv"
has stream-no-folder.err "-70 (KLTCP_ERR_FILEOPEN)"

finish "kvt stream"
