#!/usr/bin/env bash
# Checks the dynamic symbol table of libnetvan20 against the list of its
# exports and its public headers, and that the two client-task names are one
# function.
# Usage: check_exports.sh LIBNETVAN20 EXPECTED_EXPORTS PUBLIC_HEADER_DIR
set -uo pipefail
library=$1
"$(dirname "$0")/../../support/check_exports.sh" "$1" "$2" "$3" netvan20 NETVAN20_API
status=$?
address() { nm -D --defined-only "$library" | awk -v name="$1" '$3 == name {print $1}'; }
one=$(address Ether_RegisterTCPClientTask) two=$(address Ether_UnRegisterTCPClientTask)
if [ -z "$one" ] || [ "$one" != "$two" ]; then
  echo "Ether_RegisterTCPClientTask and Ether_UnRegisterTCPClientTask are not one function ($one, $two)"
  status=1
fi
exit $status
