#!/usr/bin/env bash
# Inside the private network namespace: starts a simulated fleet, runs the
# maintenance tool on it, and stops the fleet.
#
# Usage: scripts/demo-fleet.sh [--dialog | --screenshot PNG] BUILD-DIR [FLEET-FILE]
#   (no option)      the demo with fixwell-cli: search with preselect, fix what
#                    needs it, search again, and tell which devices read "OK!"
#                    and why the others cannot be fixed
#   --dialog         opens the fixwell dialog on the fleet (needs a display)
#   --screenshot PNG under Xvfb: opens the dialog, searches with "Preselect
#                    devices" checked, and saves a picture of the window
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=demo
screenshot=
case "${1:-}" in
  --dialog) mode=dialog; shift ;;
  --screenshot) mode=screenshot; screenshot=$(realpath -m "$2"); shift 2 ;;
esac
[ $# -ge 1 ] || { sed -n '5,11p' "$0" >&2; exit 2; }
bin=$root/$1/bin
fleet=${2:-$root/devicesim/fleets/default.fleet}
[ "${KVT_ISOLATED:-}" = 1 ] || { echo "run me through scripts/isolated.sh" >&2; exit 1; }

# The tool writes its log files, and the device link its name resolver file
# (NETCLNTS.INI), beside libkltcp20.so. The demo runs its own copy of the
# programs and libraries in BUILD-DIR/fixwell-demo/, so that names that other
# runs of the build folder learned never lead it to another device.
tool=$root/$1/fixwell-demo
mkdir -p "$tool"
rm -f "$tool/NETCLNTS.INI"
for program in fixwell-cli fixwell; do
  if [ -e "$bin/$program" ]; then cp "$bin/$program" "$tool/"; fi
done
cp -P "$bin"/lib*.so* "$tool/"

work=$(mktemp -d)
sim=
stop_fleet() {
  if [ -n "$sim" ]; then
    kill -TERM "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_fleet EXIT

# Polls (bounded) until a command succeeds.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

start_fleet() {
  "$bin/kvt-devsim" --fleet "$fleet" --root "$work/devices" --ready-file "$work/ready" >"$work/devsim.log" 2>&1 &
  sim=$!
  if ! wait_for 300 test -e "$work/ready"; then
    echo "the simulator did not get ready:"; cat "$work/devsim.log"; exit 1
  fi
  echo "Simulated fleet ($(basename "$fleet")):"
  sed 's/, files in .*//' "$work/ready"
  echo
}

banner() {
  printf '\n==== %s\n' "$*"
  echo "\$ ${cmd[*]}"
}

# Runs fixwell-cli with a banner, keeping its output in $work/$1.out.
cli() {
  local name=$1 title=$2; shift 2
  cmd=(fixwell-cli "$@")
  banner "$title"
  local status=0
  "$tool/fixwell-cli" "$@" | tee "$work/$name.out" || status=$?
  return "$status"
}

# The device table at the end of a fixwell-cli output: "NAME NETWORK STATE... CHECKED".
table_rows() {
  awk 'found && NF >= 4 { print } /^Devicename +Networkname +State +Checked$/ { found = 1 }' "$1"
}
network_name() { awk '{ print $2 }'; }
state_of() { awk '{ s = $3; for (i = 4; i < NF; i++) s = s " " $i; print s }'; }

why_not_fixable() {
  case "$1" in
    "Connected") echo "in use by another PC; the tool never touches it" ;;
    "Error") echo "the device does not answer the tool's commands" ;;
    "Pattern not found!") echo "its firmware does not hold the known defect (too new or too old)" ;;
    *) echo "state \"$1\"" ;;
  esac
}

run_demo() {
  start_fleet
  cli search1 "Search the network; preselect the devices that need the fix" search --preselect

  local checked running
  checked=$(table_rows "$work/search1.out" | awk '$NF == "yes"' | network_name)
  running=$(table_rows "$work/search1.out" | awk '$NF == "no"' | while read -r row; do
    [ "$(state_of <<<"$row")" = Running ] && network_name <<<"$row"; done || true)

  local fixed=()
  if [ -n "$checked" ]; then
    # shellcheck disable=SC2086 # one network name per word
    cli fix "Fix the preselected devices" fix $checked || true
    fixed+=($checked)
  fi
  for name in $running; do
    cmd=(fixwell-cli fix-remote "$name")
    banner "$name runs a measurement: fix it by name, answering y to stop the measurement and n to restarting it"
    printf 'y\nn\n' | "$tool/fixwell-cli" fix-remote "$name" || true
    fixed+=("$name")
  done

  cli search2 "Search again" search

  echo
  echo "==== Result"
  local all_ok=1 row name state note
  while read -r row; do
    name=$(network_name <<<"$row")
    state=$(state_of <<<"$row")
    if printf '%s\n' "${fixed[@]}" | grep -qx -- "$name"; then
      note="fixed by this demo"
    elif [ "$state" = "OK!" ]; then
      note="nothing to fix (already fixed, or a type without the defect)"
    else
      note="cannot be fixed: $(why_not_fixable "$state")"
    fi
    case "$state" in "Fix required!" | Running) all_ok=0; note="NOT FIXED" ;; esac
    printf '  %-12s %-20s %s\n' "$name" "$state" "$note"
  done < <(table_rows "$work/search2.out")
  echo
  if [ "$all_ok" = 1 ]; then
    echo "Every device that can be fixed reads \"OK!\"."
    echo "(The tool's log files of these runs lie in $1/fixwell-demo/Fixwell_*.log.)"
  else
    echo "Some devices that need the fix do not read \"OK!\"."
    exit 1
  fi
}

require_dialog() {
  [ -x "$tool/fixwell" ] || { echo "fixwell was not built (it needs Qt 6 Widgets: scripts/setup.sh)" >&2; exit 1; }
}

run_dialog() {
  require_dialog
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display: run with --screenshot FILE to see the dialog under Xvfb" >&2
    exit 1
  fi
  start_fleet
  echo "The fixwell dialog is open; close it to stop the fleet."
  "$tool/fixwell"
}

# The newest tool log file that ends with the search's closing empty line.
search_done() {
  local newest
  newest=$(ls -t "$tool"/Fixwell_*.log 2>/dev/null | head -n 1)
  [ -n "$newest" ] && [ "$newest" -nt "$work/ready" ] && [ "$(tail -c 4 "$newest" | od -An -c | tr -d ' ')" = '\r\n\r\n' ]
}

window_settled() {
  local now
  now=$(import -frame -window "$1" rgb:- 2>/dev/null | md5sum)
  [ "$now" = "${last_capture:-}" ] && return 0
  last_capture=$now
  return 1
}

run_screenshot() {
  require_dialog
  for helper in xvfb-run xdotool import openbox; do
    command -v "$helper" >/dev/null || { echo "$helper is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  if [ -z "${KVT_UNDER_XVFB:-}" ]; then
    KVT_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x800x24 -dpi 96 -nolisten tcp" "$0" --screenshot "$screenshot" "$@"
  fi
  start_fleet
  openbox >/dev/null 2>&1 &
  local wm=$! dialog window
  QT_QPA_PLATFORM=xcb "$tool/fixwell" >"$work/fixwell.log" 2>&1 &
  dialog=$!
  window=$(timeout 30 xdotool search --sync --name '^Fixwell Rev 4$' | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # Focus starts on "Search devices": Tab twice to "Preselect devices", check it, back to Search, press it.
  xdotool key --window "$window" --delay 100 Tab Tab space shift+Tab shift+Tab space
  wait_for 600 search_done || { echo "the search did not end" >&2; kill "$dialog" "$wm"; exit 1; }
  # The dialog paints what the action posted last: take the picture once two captures agree.
  wait_for 50 window_settled "$window" || true
  import -frame -window "$window" "$screenshot"
  kill "$dialog" "$wm" 2>/dev/null || true
  wait "$dialog" "$wm" 2>/dev/null || true
  echo "saved $screenshot"
}

case "$mode" in
  demo) run_demo "$@" ;;
  dialog) run_dialog ;;
  screenshot) run_screenshot "$@" ;;
esac
