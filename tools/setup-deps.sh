#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, running and testing need, all from Debian's packages, and the
# packages named as arguments (a benchmark's peers, which the program never depends on).
# With --list it only prints the list (tools/check-deps.py reads it).
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config python3
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxkbcommon-dev
    libxcb1-dev libxcb-shape0-dev libx11-xcb-dev libxcb-xtest0-dev libxcb-screensaver0-dev libxcb-xfixes0-dev
    libqt6sql6-sqlite i3lock
    fonts-liberation2
    xvfb xauth openbox x11-utils xdotool xcompmgr
    dbus-daemon at-spi2-core
    qt6-wayland weston
    doxygen
    qt6-base-private-dev libwayland-dev libwayland-bin sway grim
    clang libclang-rt-14-dev
    desktop-file-utils appstream lintian dpkg-dev file
    dbus libnotify-bin libglib2.0-bin
    # the session bus quorvel-notifyd's package depends on, there before the install check
    # puts the package on this machine, and the manual pages systemd-analyze looks up
    dbus-user-session man-db
    # the notification server's idle time (X11 SYNC, a Wayland compositor's idle protocol)
    # and its two-monitor test under XWayland in headless sway
    libxcb-sync-dev libwayland-dev libwayland-bin qt6-base-private-dev
    sway xwayland x11-xserver-utils
    # the icon themes the server's pictures are looked up in, by name, in its tests, and
    # Qt's SVG plugins most icons need
    adwaita-icon-theme hicolor-icon-theme libqt6svg6
    # the server's sounds through libcanberra (its PulseAudio backend, the freedesktop sound
    # theme), and their test: a PulseAudio server with a null sink, parec, and sox for the
    # tone and its measure
    libcanberra-dev libcanberra-pulse sound-theme-freedesktop
    pulseaudio pulseaudio-utils sox
)
if [ "${1:-}" = --list ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
packages+=("$@")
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
