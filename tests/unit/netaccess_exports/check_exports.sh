#!/usr/bin/env bash
# Checks the dynamic symbol table of libnetvan20 against the complete list of
# its exports and its public headers, that Ether_ReceiveChannelDataEx alone has
# C++ linkage (with its signature), and that the two client-task names are one
# function.
# Usage: check_exports.sh LIBNETVAN20 EXPECTED_EXPORTS PUBLIC_HEADER_DIR
set -uo pipefail
library=$1
"$(dirname "$0")/../../support/check_exports.sh" "$1" "$2" "$3" netvan20 NETVAN20_API
status=$?

# Raw (not demangled) names: a C function keeps its plain name, a C++ one is
# mangled.
mangled=$(nm -D --defined-only "$library" | awk '$2 == "T" && $3 ~ /^_Z/ {print $3}')
if [ "$(echo "$mangled" | c++filt)" != "Ether_ReceiveChannelDataEx(int, unsigned short, void**)" ]; then
  echo "C++ linkage expected for Ether_ReceiveChannelDataEx(int, unsigned short, void**) alone, found:"
  echo "${mangled:-(none)}" | c++filt
  status=1
fi

address() { nm -D --defined-only "$library" | awk -v name="$1" '$3 == name {print $1}'; }
one=$(address Ether_RegisterTCPClientTask) two=$(address Ether_UnRegisterTCPClientTask)
if [ -z "$one" ] || [ "$one" != "$two" ]; then
  echo "Ether_RegisterTCPClientTask and Ether_UnRegisterTCPClientTask are not one function ($one, $two)"
  status=1
fi
exit $status
