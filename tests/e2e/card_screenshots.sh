#!/bin/sh
# SPDX-License-Identifier: MIT
# Pictures of the card style for the documentation: four cards (plain, with actions, with
# progress, critical) on a light and on a dark palette, as a desktop with a compositing
# manager (xcompmgr, over its own grey desktop) shows them on Xvfb.
#   tests/e2e/card_screenshots.sh BUILD_DIR OUT_DIR   (writes card-light.png and card-dark.png)
set -eu
build=$1
out=$2
host=$build/tests/e2e/layer_host
grab=$build/tests/support/screen_grab
work=$(mktemp -d)
pids=""
finish() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -extension GLX 3>"$work/display" 2>/dev/null &
pids="$!"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
xcompmgr 2>/dev/null &
pids="$! $pids"
sleep 1

shoot() {
    palette=$1 file=$2
    mkfifo "$work/in.$palette"
    "$host" <"$work/in.$palette" >"$work/out.$palette" &
    hostpid=$!
    pids="$hostpid $pids"
    exec 4>"$work/in.$palette"
    cat >&4 <<COMMANDS
set speed 0
set style 2
set palette $palette
set message Your files are in Downloads.
show 1 Backup finished
set message Saved in Downloads.
set actions 2
show 2 report.pdf downloaded
set actions 0
set message 3 of 5 files, about a minute left
set progress 60
show 3 Copying photos
set progress -1
set urgency 2
set message Only 5 % left. Plug in the charger.
show 4 Battery low
COMMANDS
    for _ in $(seq 100); do grep -q "shown 4" "$work/out.$palette" 2>/dev/null && break; sleep 0.1; done
    sleep 0.5
    # The cards' union, with a margin of the desktop around it.
    box=$(for w in $(xdotool search --onlyvisible --pid "$hostpid"); do
              xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                       /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, x + w, y + h}'
          done | awk 'NR == 1 {l=$1; t=$2; r=$3; b=$4}
                      {if ($1 < l) l=$1; if ($2 < t) t=$2; if ($3 > r) r=$3; if ($4 > b) b=$4}
                      END {print l - 16, t - 16, r - l + 32, b - t + 32}')
    # shellcheck disable=SC2086
    "$grab" "$file" $box
    echo quit >&4
    exec 4>&-
    wait "$hostpid" || true
}

shoot light "$out/card-light.png"
shoot dark "$out/card-dark.png"
