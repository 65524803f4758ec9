#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the peers notify_bench measures against (Debian's dunst and xfce4-notifyd, with
# xcompmgr and a session bus) and runs it: BUILD is a build folder with bench/notify_bench.
# The peers are for this measurement only; the program never depends on them.
set -euo pipefail
build=${1:-build}
runs=${2:-31}
packages=(dunst xfce4-notifyd xcompmgr dbus xvfb openbox x11-utils xdotool)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
exec "$build/bench/notify_bench" "$runs"
