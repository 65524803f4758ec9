#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Our notification server against Debian's mako on headless sway (see notifyd_vs_mako.cpp).
# Installs mako-notifier for the comparison only; the program does not depend on it.
# Usage: bench/notifyd_vs_mako.sh [runs] [card]   (default 10; "card": our card style beside mako)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh mako-notifier
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target notifyd_vs_mako
build/bench/bench/notifyd_vs_mako "${1:-10}" ${2:+"$2"}
