#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demo, the notification server and the control's library and installs them under
# PREFIX (default ~/.local): the programs, the demo's menu entry, icon and metadata, the
# server's bus service and systemd user unit, and the library with its headers, CMake package
# and API reference.
set -euo pipefail
cd "$(dirname "$0")"
prefix="${1:-$HOME/.local}"
tools/setup-deps.sh
tools/configure.sh -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
# Everything that is installed: the programs, the library, its API reference, the manual pages.
cmake --build build/release --target QuorvelDemo QuorvelNotifyd QuorvelNotifyctl QuorvelPopup popup_docs package_docs
cmake --install build/release --prefix "$prefix"
