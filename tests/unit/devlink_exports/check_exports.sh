#!/usr/bin/env bash
# Checks the dynamic symbol table of libkltcp20 against the complete export
# list, and that the public headers declare every exported function.
# Usage: check_exports.sh LIBKLTCP20 EXPECTED_EXPORTS PUBLIC_HEADER_DIR
exec "$(dirname "$0")/../../support/check_exports.sh" "$1" "$2" "$3" kltcp20 KLTCP_API
