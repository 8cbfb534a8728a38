# Sourced by the kvt script tests: a private copy of the program with its
# libraries in $work/tool (the device link keeps its resolver file beside
# itself), a private registry and settings folder, the simulator serving FLEET
# on a free port ($port), and the run/has/is/fail helpers. Exits 77
# ("skipped") outside scripts/isolated.sh.
# Usage: . kvt_env.sh BIN-DIR FLEET-FILE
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

mkdir "$work/tool" "$work/appdata" "$work/files"
cp -P "$bin"/kvt "$bin"/libkltcp20.so* "$bin"/libnetvan20.so* "$bin"/libws2_32.so* "$bin"/libkvtplatform.so* \
  "$work/tool/"
kvt=$work/tool/kvt
export KVT_REGISTRY_USER=$work/user.hive KVT_REGISTRY_MACHINE=$work/machine.hive
export KVT_COMMON_APPDATA=$work/appdata NETVAN20_PROFILE_DIR=$work/appdata

# The simulator serving FLEET on a free port of our own, its device files
# under $work/devices/NAME; sets $port and $sim.
port=
for _ in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 40000))
  rm -f "$work/ready"
  "$bin/kvt-devsim" --fleet "$env_fleet" --port "$candidate" --root "$work/devices" --ready-file "$work/ready" \
    >"$work/devsim.log" 2>&1 &
  sim=$!
  for _ in $(seq 1 300); do
    [ -e "$work/ready" ] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "$work/ready" ]; then port=$candidate; break; fi
  wait "$sim" 2>/dev/null; sim=
done
[ -n "$port" ] || { echo "the simulator did not start:"; cat "$work/devsim.log"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED-STATUS [STDIN-TEXT] -- ARGS...: runs kvt --port $port ARGS,
# standard output in $work/NAME, standard error in $work/NAME.err.
run() {
  local name=$1 expected=$2 input=$3; shift 4
  local status=0
  printf '%b' "$input" | "$kvt" --port "$port" "$@" >"$work/$name" 2>"$work/$name.err" || status=$?
  echo "---- $name: kvt $* -> $status"
  [ "$status" = "$expected" ] || { fail "$name: exit status $status, expected $expected"; cat "$work/$name" "$work/$name.err"; }
}
has() { grep -qF -- "$2" "$work/$1" || { fail "$1: no line with '$2'"; cat "$work/$1"; }; }
lacks() { ! grep -qF -- "$2" "$work/$1" || fail "$1: unexpected line with '$2'"; }

# is FILE EXPR EXPECTED-JSON: the Python expression EXPR over the JSON
# document `d` of FILE, printed as JSON, must equal EXPECTED-JSON.
is() {
  local got
  got=$(python3 - "$work/$1" "$2" <<'PY' 2>&1
import json, sys
d = json.load(open(sys.argv[1]))
print(json.dumps(eval(sys.argv[2])))
PY
)
  [ "$got" = "$3" ] || fail "$1: $2 is $got, expected $3"
}

# The end of a script: its verdict.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
