# Sourced by the script tests of command-line programs (fixwell-cli, kvt, the
# examples: the one named in $cli_program before sourcing): a private copy of
# the program with the project's libraries in $work/tool (the tool keeps its
# log files and reads "DeviceList.txt", the device link its "NETCLNTS.INI",
# beside the device link library), the simulator serving FLEET on a free port
# ($port) with its device files under $work/devices/NAME, and the
# run/has/lacks/fail/finish helpers. Exits 77 ("skipped") outside
# scripts/isolated.sh.
# Usage: [cli_program=NAME] . cli_env.sh BIN-DIR FLEET-FILE
[ "${KVT_ISOLATED:-}" = 1 ] || { echo "sockets only inside scripts/isolated.sh"; exit 77; }
bin=$1
env_fleet=$2

work=$(mktemp -d)
sim=
cleanup() {
  [ -n "$sim" ] && { kill -TERM "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

cli_program=${cli_program:-fixwell-cli}
mkdir "$work/tool"
cp -P "$bin/$cli_program" "$bin"/lib*.so* "$work/tool/"
cli=$work/tool/$cli_program

# start_sim FLEET [PORT]: the simulator serving FLEET, on PORT or a free port
# of our own (so that no other test hears these devices); sets $port and $sim.
start_sim() {
  local fleet=$1 wanted=${2:-}
  port=
  for _ in $(seq 1 20); do
    local candidate=${wanted:-$((20000 + RANDOM % 40000))}
    rm -f "$work/ready"
    "$bin/kvt-devsim" --fleet "$fleet" --port "$candidate" --root "$work/devices" --ready-file "$work/ready" >"$work/devsim.log" 2>&1 &
    sim=$!
    for _ in $(seq 1 300); do
      [ -e "$work/ready" ] && break
      kill -0 "$sim" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "$work/ready" ]; then port=$candidate; return 0; fi
    wait "$sim" 2>/dev/null; sim=
  done
  echo "the simulator did not start:"; cat "$work/devsim.log"; exit 1
}
# The devices of FLEET in place of those served now, on the same port.
restart_sim() {
  kill -TERM "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; sim=
  start_sim "$1" "$port"
}
start_sim "$env_fleet"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED-STATUS [STDIN-TEXT] -- ARGS...: runs the CLI, keeps its output in $work/NAME.
run() {
  local name=$1 expected=$2 input=$3; shift 4
  local status=0
  printf '%b' "$input" | "$cli" "$@" >"$work/$name" 2>&1 || status=$?
  echo "---- $name: $cli_program $* -> $status"
  [ "$status" = "$expected" ] || { fail "$name: exit status $status, expected $expected"; cat "$work/$name"; }
}
has() { grep -qF -- "$2" "$work/$1" || { fail "$1: no line with '$2'"; cat "$work/$1"; }; }
lacks() { ! grep -qF -- "$2" "$work/$1" || fail "$1: unexpected line with '$2'"; }

# The end of a script: its verdict.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
