#!/usr/bin/env bash
# System calls for sockets, adapters, files, file locks, processes and dynamic
# loading belong to platform/ only. Lists offenders and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=()
for folder in common xmlrpc devlink netaccess fixtool devicesim tools python examples; do
  [ -d "$folder" ] && folders+=("$folder")
done
sources=(--include='*.cpp' --include='*.h' --include='*.hpp' --include='*.c')
# The headers of those calls: sockets and adapters, dynamic loading, files and
# their locks (open, read, truncate, stat, rename, ...), processes.
headers='#include <(sys/socket|netinet/|arpa/inet|netdb|ifaddrs|linux/netlink|linux/rtnetlink|dlfcn|spawn|sys/file|net/if|fcntl|unistd|sys/stat|sys/wait|sys/mman)'
# Process calls that need no header of their own beyond the C library's.
calls='(^|[^A-Za-z0-9_.>])(::)?(fork|vfork|execl|execlp|execle|execv|execve|execvp|waitpid|popen|system|posix_spawnp?)[[:space:]]*\('
status=0
if hits=$(grep -rnE "$headers" "${sources[@]}" "${folders[@]}" 2>/dev/null); then
  echo "platform headers outside platform/:"
  echo "$hits"
  status=1
fi
if hits=$(grep -rnE "$calls" "${sources[@]}" "${folders[@]}" 2>/dev/null | grep -vE ':[0-9]+:[[:space:]]*//'); then
  echo "process calls outside platform/:"
  echo "$hits"
  status=1
fi
[ "$status" -eq 0 ] && echo "platform calls: only under platform/"
exit "$status"
