#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one CMake configure step quietly, and shows everything cmake said when it fails, so
# a missing package is named rather than hidden.
# Usage: tools/configure.sh CMAKE_ARGUMENTS...   (as for `cmake -S SRC -B BUILD ...`)
set -uo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/quorvel-configure.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! cmake "$@" >"$log" 2>&1; then
    echo "cmake $* failed:" >&2
    cat "$log" >&2
    exit 1
fi
