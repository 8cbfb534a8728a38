#!/usr/bin/env bash
# Installs the Debian packages that the project needs to build, test and demo.
# Idempotent: packages already present are skipped, and nothing is fetched when
# everything is there.
set -euo pipefail

packages=(
  build-essential cmake g++ clang libclang-rt-14-dev pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libsqlite3-dev
  iproute2 util-linux python3 python3-cryptography
  libxmlrpc-c++8-dev
  # fixwell-cli's JSON report
  nlohmann-json3-dev
  # the fixwell dialog (Qt 6 Widgets) and its tests on the offscreen platform
  qt6-base-dev fonts-dejavu-core
  # the dialog under a virtual display, for its screenshot (scripts/demo-fleet.sh --screenshot)
  xvfb xauth openbox xdotool imagemagick
  # independent NetBIOS implementations for the interoperability tests
  samba-common-bin samba nbtscan python3-impacket tshark
  # an independent HTTP CONNECT proxy for the tunnel tests
  tinyproxy
  # the kvt command-line tool's argument parser
  libcli11-dev
  # the Python binding's tests and examples
  python3-pytest python3-numpy python3-matplotlib python3-pip python3-setuptools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Services that come with these packages (nmbd, smbd, tinyproxy) must not start
# on the machine's real network: the tests start their own in namespaces. Where
# the machine has no rule against starting services on install, one is put in
# place for the install and removed after it.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  own_policy=1
fi
trap '[ -z "$own_policy" ] || "${sudo_cmd[@]}" rm -f "$policy"' EXIT
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
