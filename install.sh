#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demo and the control's library and installs them under PREFIX (default
# ~/.local): the program, its menu entry, icon and metadata, and the library with its
# headers and CMake package.
set -euo pipefail
cd "$(dirname "$0")"
prefix="${1:-$HOME/.local}"
tools/setup-deps.sh
tools/configure.sh -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target QuorvelDemo QuorvelPopup package_docs
cmake --install build/release --prefix "$prefix"
