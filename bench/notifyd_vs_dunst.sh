#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Our notification server against Debian's dunst, side by side (see notifyd_vs_dunst.cpp).
# Installs dunst for the comparison only; the program does not depend on it.
# Usage: bench/notifyd_vs_dunst.sh [runs]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh dunst
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench --target notifyd_vs_dunst
build/bench/bench/notifyd_vs_dunst "${1:-20}"
