#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Our notification server beside Debian's dunst and xfce4-notifyd, side by side, without and
# with xcompmgr (see notifyd_vs_peers.cpp). Installs the peers for the comparison only; the
# program does not depend on them.
# Usage: bench/notifyd_vs_peers.sh [runs [options of a second row of ours...]]   (default 16)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh dunst xfce4-notifyd
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j2 --target notifyd_vs_peers
build/bench/bench/notifyd_vs_peers "$@"
