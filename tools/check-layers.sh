#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on any include that runs against the layers: popup <- {dispatch, notifyd} <- widgets <-
# commands <- app, with the tests and benchmarks on top. A folder may include its own headers and
# those of the layers below it, never those of another folder on its own layer; nothing reaches
# into another folder by a relative path.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
    popup) echo 0 ;;
    dispatch | notifyd) echo 1 ;;
    widgets) echo 2 ;;
    commands) echo 3 ;;
    app) echo 4 ;;
    tests | bench | examples) echo 5 ;;
    *) echo -1 ;;
    esac
}

status=0
while IFS= read -r file; do
    own=${file%%/*}
    own_rank=$(rank "$own")
    while IFS= read -r line; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/' <<<"$line")
        case "$target" in
        */../* | ../*)
            echo "$file: reaches out by a relative path: $target"
            status=1
            continue
            ;;
        */*) ;;
        *) continue ;; # a header beside the file, or found through the test support
        esac
        layer=${target%%/*}
        layer_rank=$(rank "$layer")
        if [[ $layer_rank -lt 0 ]]; then
            continue # a generated or third-party path
        fi
        if [[ $layer_rank -gt $own_rank || ($layer_rank -eq $own_rank && $layer != "$own") ]]; then
            echo "$file: $own may not include $target"
            status=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" || true)
done < <(git ls-files '*.h' '*.cpp' '*.hpp' '*.cc')

# Production code never includes the tests' helpers.
if git grep -nE '#[[:space:]]*include[[:space:]]+"(recording_dispatch|xsession|frame_watch|window_fixture|scripted_dialogs|reported_errors)\.h"' \
    -- popup dispatch widgets notifyd commands app >/dev/null; then
    git grep -nE '#[[:space:]]*include[[:space:]]+"(recording_dispatch|xsession|frame_watch|window_fixture|scripted_dialogs|reported_errors)\.h"' \
        -- popup dispatch widgets notifyd commands app
    echo "production code includes a test helper"
    status=1
fi

if [[ $status -eq 0 ]]; then
    echo "layers: every include runs downwards"
fi
exit $status
