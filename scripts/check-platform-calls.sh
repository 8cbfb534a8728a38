#!/usr/bin/env bash
# System calls for sockets, adapters, files locks, processes and dynamic loading
# belong to platform/ only. Lists offenders and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='#include <(sys/socket|netinet/|arpa/inet|netdb|ifaddrs|linux/netlink|linux/rtnetlink|dlfcn|spawn|sys/file|net/if)'
if hits=$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.c' \
            common xmlrpc devlink netaccess fixtool devicesim 2>/dev/null); then
  echo "platform calls outside platform/:"
  echo "$hits"
  exit 1
fi
echo "platform calls: only under platform/"
