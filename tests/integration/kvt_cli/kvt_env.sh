# Sourced by the kvt script tests: the environment of the command-line script
# tests (a private copy of kvt and its libraries, the simulator serving FLEET
# on $port, the helpers), a private registry and settings folder, kvt's own
# `run` and the JSON check `is`. Exits 77 ("skipped") outside
# scripts/isolated.sh.
# Usage: . kvt_env.sh BIN-DIR FLEET-FILE
cli_program=kvt
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/cli_env.sh" "$1" "$2"
kvt=$cli
mkdir "$work/appdata" "$work/files"
export KVT_REGISTRY_USER=$work/user.hive KVT_REGISTRY_MACHINE=$work/machine.hive
export KVT_COMMON_APPDATA=$work/appdata NETVAN20_PROFILE_DIR=$work/appdata

# run NAME EXPECTED-STATUS [STDIN-TEXT] -- ARGS...: runs kvt --port $port ARGS,
# standard output in $work/NAME, standard error in $work/NAME.err.
run() {
  local name=$1 expected=$2 input=$3; shift 4
  local status=0
  printf '%b' "$input" | "$kvt" --port "$port" "$@" >"$work/$name" 2>"$work/$name.err" || status=$?
  echo "---- $name: kvt $* -> $status"
  [ "$status" = "$expected" ] || { fail "$name: exit status $status, expected $expected"; cat "$work/$name" "$work/$name.err"; }
}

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
