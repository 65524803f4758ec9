#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the normal build, then its unit tests built without
# X11 and Wayland support, then the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets (the number reader, and
# the notification server's Notify for 30 s under AddressSanitizer). After the normal
# build it also installs, packages and runs the installed program and the library example.
# Each test run fails if anything it started is still running after it (tools/no-leftovers.py).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
jobs=$(nproc)

echo "== every package the build and the tests use is one the setup installs"
tools/check-deps.py

echo "== layers and licence lines"
tools/check-layers.sh
tools/spdx-headers.sh --check

echo "== build and test"
tools/configure.sh -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON
cmake --build build/ci -j "$jobs"
tools/no-leftovers.py ctest --test-dir build/ci --output-on-failure -j "$jobs"

echo "== install, Debian package and the library example"
tools/no-leftovers.py tools/check-install.sh build/ci

echo "== without X11 and Wayland support: the build and its unit tests"
tools/configure.sh -S . -B build/bare -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=ON \
    -DQUORVEL_X11=OFF -DQUORVEL_WAYLAND=OFF
cmake --build build/bare -j "$jobs" --target unit_tests
tools/no-leftovers.py ctest --test-dir build/bare --output-on-failure -j "$jobs" -L unit

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
tools/configure.sh -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=ON \
    -DQUORVEL_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    tools/no-leftovers.py ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzz Notify with random calls (30 s, AddressSanitizer and UndefinedBehaviorSanitizer)"
QUORVEL_FUZZ_SECONDS=30 QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    dbus-run-session -- build/asan/tests/notifyd/fuzz_notify

echo "== fuzz the number reader (60 s, AddressSanitizer and UndefinedBehaviorSanitizer)"
tools/configure.sh -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON
cmake --build build/fuzz -j "$jobs" --target fuzz_number
mkdir -p build/fuzz/corpus/number
build/fuzz/tests/fuzz/fuzz_number -max_total_time=60 -timeout=10 -print_final_stats=1 \
    -dict=tests/fuzz/number.dict build/fuzz/corpus/number tests/fuzz/seeds/number
