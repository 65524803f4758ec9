#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demo and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
tools/configure.sh -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target QuorvelDemo
exec build/release/app/quorvel-popup-demo
