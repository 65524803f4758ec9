#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the peers notify_bench measures against (Debian's dunst and xfce4-notifyd, with
# xcompmgr and a session bus) and runs it: BUILD is a build folder with bench/notify_bench;
# a third argument, "hundred" or "demo", runs only those rounds.
# The peers are for this measurement only; the program never depends on them.
set -euo pipefail
build=${1:-build}
runs=${2:-31}
"$(dirname "$0")/../tools/setup-deps.sh" dunst xfce4-notifyd
exec "$build/bench/notify_bench" "$runs" ${3:+"$3"}
