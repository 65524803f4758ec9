#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a build as a user and as a developer meet it, in a scratch folder inside the build:
# the install validates as a desktop program, the Debian package builds, passes lintian and
# its unpacked program runs, and the example builds against the installed library and runs.
# Usage: tools/check-install.sh [BUILD_FOLDER]   (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/ci}")
scratch="$build/install-check"
rm -rf "$scratch"
mkdir -p "$scratch"

echo "-- cmake --install into $scratch/prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
(cd "$scratch/prefix" && find . -not -type d | sort)
stray=$(find "$scratch/prefix" \( -name 'tst_*' -o -name '*bench*' -o -name 'fuzz_*' \))
if [ -n "$stray" ]; then
    echo "tests or benchmarks were installed: $stray" >&2
    exit 1
fi
# The library's API reference, where a developer's documentation browser looks.
test -f "$scratch/prefix/share/doc/QuorvelPopup/html/index.html" ||
    { echo "the API reference was not installed under share/doc" >&2; exit 1; }
desktop-file-validate "$scratch/prefix/share/applications/com.quorvel.PopupDemo.desktop"
appstreamcli validate --no-net "$scratch/prefix/share/metainfo/com.quorvel.PopupDemo.metainfo.xml"

echo "-- Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(echo "$scratch"/deb/*.deb)
dpkg-deb --field "$deb" Package Version Installed-Size Depends
# The server's history needs Qt's SQLite driver, a plugin no library links.
dpkg-deb --field "$deb" Depends | grep -q "libqt6sql6-sqlite"
echo "package file: $(stat -c %s "$deb") bytes"
lintian --fail-on error "$deb"
dpkg-deb -x "$deb" "$scratch/unpacked"
# The end-to-end test against the unpacked program: the window maps, the welcome popup
# appears, Enter shows a popup, closing the window exits with 0. (Closing alone can come
# before the window manager has handed over the focus; the whole test waits for it.)
QUORVEL_DEMO="$scratch/unpacked/usr/bin/quorvel-popup-demo" "$build/tests/e2e/tst_e2e"

echo "-- the notification server, started by the bus from its installed service file"
service="$scratch/unpacked/usr/share/dbus-1/services/com.quorvel.Notifyd.service"
grep -qx "Exec=/usr/bin/quorvel-notifyd" "$service"
for f in bin/quorvel-notifyctl share/man/man1/quorvel-notifyd.1.gz share/man/man1/quorvel-notifyctl.1.gz \
    share/bash-completion/completions/quorvel-notifyctl share/dbus-1/interfaces/com.quorvel.Notifyd1.xml; do
    test -f "$scratch/unpacked/usr/$f" || { echo "the package lacks /usr/$f" >&2; exit 1; }
done
bash -n "$scratch/unpacked/usr/share/bash-completion/completions/quorvel-notifyctl"
# Completion as bash offers it: the commands after the program's name.
bash -c "_init_completion() { cur=\${COMP_WORDS[COMP_CWORD]}; prev=\${COMP_WORDS[COMP_CWORD-1]}; words=(\"\${COMP_WORDS[@]}\"); cword=\$COMP_CWORD; }
    source '$scratch/unpacked/usr/share/bash-completion/completions/quorvel-notifyctl'
    COMP_WORDS=(quorvel-notifyctl dnd ''); COMP_CWORD=2; _quorvel_notifyctl
    [ \"\${COMPREPLY[*]}\" = 'on off toggle status until' ]"
mkdir -p "$scratch/services"
sed "s|^Exec=/usr/bin/|Exec=$scratch/unpacked/usr/bin/|" "$service" >"$scratch/services/$(basename "$service")"
cat >"$scratch/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <servicedir>$scratch/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
# notify-send on a desktop where no server runs yet: the bus starts ours, and its popup
# (titled with the summary) appears on the screen.
cat >"$scratch/notify.sh" <<'NOTIFY'
ctl="$1"
"$ctl" count 2>/dev/null && { echo "quorvel-notifyctl started a server" >&2; exit 1; }
notify-send "Build finished" "All 23 tests passed"
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name "^Build finished$" >/dev/null 2>&1; then
        # The installed control command reaches the server the bus started.
        "$ctl" --json count | grep -q '"shown":1' && exit 0
        echo "quorvel-notifyctl does not see the popup: $("$ctl" --json count 2>&1)" >&2
        exit 1
    fi
    sleep 0.1
done
echo "no popup titled \"Build finished\" appeared" >&2
exit 1
NOTIFY
env -u QT_QPA_PLATFORM timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session --config-file="$scratch/session.conf" -- bash "$scratch/notify.sh" \
    "$scratch/unpacked/usr/bin/quorvel-notifyctl"

echo "-- the example, built out of tree against the installed library"
tools/configure.sh -S examples/hello_popup -B "$scratch/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror"
cmake --build "$scratch/example"
ldd "$scratch/example/hello_popup" >"$scratch/example.ldd"
grep -q "$scratch/prefix/.*libQuorvelPopup.so" "$scratch/example.ldd" || {
    echo "the example does not use the installed library" >&2
    exit 1
}
# It shows its popup, logs a click on the active text (the first line under the 15 px grab
# bar) and ends by itself once the popup has closed and the pointer has left it.
cat >"$scratch/click-active-text.sh" <<'CLICK'
env -u QT_QPA_PLATFORM "$1" &
pid=$!
win=
for _ in $(seq 200); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.05
done
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 80)) $((Y + 29)) click 1 mousemove 0 0
wait "$pid"
CLICK
timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$scratch/click-active-text.sh" \
    "$scratch/example/hello_popup" 2>&1 | tee "$scratch/example.log"
for line in "popup 1 shown" "popup 1: active text clicked" "popup 1 closed"; do
    grep -q "$line" "$scratch/example.log" || {
        echo "the example did not log \"$line\"" >&2
        exit 1
    }
done

echo "-- the download example: progress in place, actions, urgency and the queue"
tools/configure.sh -S examples/download_popup -B "$scratch/download" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror"
cmake --build "$scratch/download"
# Left alone, every download ends in its popup's own time, the failed one after the others
# although it was critical: it waited for room, then went first.
QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$scratch/download/download_popup" --quick 2>&1 | tee "$scratch/download.log"
for line in "download 1: done" "download 2: done" "download 3: failed" \
    "download 1: popup expired" "download 2: popup expired" "download 3: popup expired"; do
    grep -q "$line" "$scratch/download.log" || {
        echo "the download example did not log \"$line\"" >&2
        exit 1
    }
done
# On Wayland, with the installed library: its popups as layer surfaces on headless sway.
if [ -x "$build/tests/e2e/tst_wayland_e2e" ]; then
    QUORVEL_DOWNLOAD_EXAMPLE="$scratch/download/download_popup" \
        "$build/tests/e2e/tst_wayland_e2e" installedExampleShowsLayerSurfaces
fi
