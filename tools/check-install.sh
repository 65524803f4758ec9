#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a build as a user and as a developer meet it, in a scratch folder inside the build:
# the install validates as a desktop program; the Debian packages build and pass lintian;
# installed on this machine with apt-get (removed again at the end, also when a check fails)
# the server starts from its bus service and its systemd user unit, the programs use the one
# installed library, and the examples build against the development package and run.
# Needs root or a user with sudo (asked with -n, never for a password).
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
test -f "$scratch/prefix/share/doc/libquorvelpopup-dev/html/index.html" ||
    { echo "the API reference was not installed under share/doc" >&2; exit 1; }
desktop-file-validate "$scratch/prefix/share/applications/com.quorvel.PopupDemo.desktop"
appstreamcli validate --no-net "$scratch/prefix/share/metainfo/com.quorvel.PopupDemo.metainfo.xml"

echo "-- Debian packages"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
packages=(libquorvelpopup3 libquorvelpopup-dev quorvel-notifyd quorvel-popup-demo)
version=$(dpkg-deb --field "$scratch"/deb/quorvel-popup-demo_*.deb Version)
for p in "${packages[@]}"; do
    deb="$scratch/deb/${p}_${version}_amd64.deb"
    test -f "$deb" || { echo "cpack did not make $p" >&2; exit 1; }
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
    dpkg-deb --field "$deb" Section Depends Recommends Provides | sed 's/^/    /'
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' >"$scratch/deb/$p.files"
    # Each with its own copyright and changelog, where Debian looks for them.
    for f in copyright changelog.Debian.gz; do
        grep -qx "/usr/share/doc/$p/$f" "$scratch/deb/$p.files" ||
            { echo "$p lacks /usr/share/doc/$p/$f" >&2; exit 1; }
    done
done
# The one warning lintian may give is about uploads to Debian itself.
echo "lintian: no errors or warnings but initial-upload-closes-no-bugs"
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$scratch"/deb/*.deb
# The library's package holds the library and its documents, nothing else; dpkg's trigger
# runs ldconfig and a shlibs file names the package for programs built against it.
unexpected=$(grep -v -e '^/usr/lib/x86_64-linux-gnu/libQuorvelPopup\.so\.3' \
    -e '^/usr/share/doc/libquorvelpopup3/' "$scratch/deb/libquorvelpopup3.files" || true)
[ -z "$unexpected" ] || { echo "libquorvelpopup3 holds more than the library: $unexpected" >&2; exit 1; }
grep -qx "libQuorvelPopup 3 libquorvelpopup3 (>= $version)" \
    <<<"$(dpkg-deb --info "$scratch/deb/libquorvelpopup3_${version}_amd64.deb" shlibs)"
grep -qx "activate-noawait ldconfig" <<<"$(dpkg-deb --info "$scratch/deb/libquorvelpopup3_${version}_amd64.deb" triggers)"
for f in /usr/lib/x86_64-linux-gnu/libQuorvelPopup.so /usr/include/QuorvelPopup/popup/popup_control.h \
    /usr/lib/x86_64-linux-gnu/cmake/QuorvelPopup/QuorvelPopupConfig.cmake /usr/share/doc/libquorvelpopup-dev/html/index.html; do
    grep -qx "$f" "$scratch/deb/libquorvelpopup-dev.files" || { echo "libquorvelpopup-dev lacks $f" >&2; exit 1; }
done
dpkg-deb --field "$scratch/deb/libquorvelpopup-dev_${version}_amd64.deb" Depends |
    grep -q "libquorvelpopup3 (= $version), qt6-base-dev"
# What the server loads at run time, which no program links.
for d in qt6-qpa-plugins qt6-wayland libqt6sql6-sqlite "dbus-session-bus | dbus-x11" "libquorvelpopup3 (= $version)"; do
    grep -qF "$d" <<<"$(dpkg-deb --field "$scratch/deb/quorvel-notifyd_${version}_amd64.deb" Depends)" ||
        { echo "quorvel-notifyd does not depend on $d" >&2; exit 1; }
done
grep -qF "libquorvelpopup3 (= $version)" <<<"$(dpkg-deb --field "$scratch/deb/quorvel-popup-demo_${version}_amd64.deb" Depends)"
grep -qF "adwaita-icon-theme |" <<<"$(dpkg-deb --field "$scratch/deb/quorvel-notifyd_${version}_amd64.deb" Recommends)" ||
    { echo "quorvel-notifyd does not recommend an icon theme" >&2; exit 1; }

echo "-- apt-get install of all four packages into this machine"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo -n)
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"
}
remove_packages() {
    echo "-- apt-get purge of the packages"
    apt_get purge "${packages[@]}" >/dev/null || echo "could not remove ${packages[*]}" >&2
}
trap remove_packages EXIT
apt_get install "${scratch}"/deb/*.deb >/dev/null
dpkg-query -W -f '${Package} ${Version} ${Status}\n' "${packages[@]}"

echo "-- the installed programs use the one installed library"
lib=/usr/lib/x86_64-linux-gnu/libQuorvelPopup.so.3
# The library a program loads, as a real path: with /lib a link to /usr/lib, the loader may
# name the same file by either.
loaded_library() { realpath "$(ldd "$1" | awk '$1 == "libQuorvelPopup.so.3" {print $3}')"; }
for program in /usr/bin/quorvel-notifyd /usr/bin/quorvel-popup-demo; do
    [ "$(loaded_library "$program")" = "$(realpath "$lib")" ] ||
        { echo "$program does not use $lib:"; ldd "$program"; exit 1; } >&2
    # No build folder, nor any other, in what the loader searches.
    if readelf -d "$program" | grep -E "RPATH|RUNPATH"; then
        echo "$program carries a library search path" >&2
        exit 1
    fi
    echo "$program: $(ldd "$program" | grep libQuorvelPopup) ($(realpath "$lib"))"
done
[ "$(/sbin/ldconfig -p | grep -c 'libQuorvelPopup\.so\.3 ')" -eq 1 ] ||
    { echo "ldconfig does not know exactly one libQuorvelPopup.so.3" >&2; /sbin/ldconfig -p | grep QuorvelPopup >&2; exit 1; }

echo "-- the example settings file, as installed"
example_conf=/usr/share/doc/quorvel-notifyd/examples/notifyd.conf
/usr/bin/quorvel-notifyd --check-config "$example_conf"
# Its rules, commented out, are read as well once taken up.
sed 's/^#\([^ #]\)/\1/' "$example_conf" >"$scratch/notifyd-rules.conf"
/usr/bin/quorvel-notifyd --check-config "$scratch/notifyd-rules.conf" | tee "$scratch/rules.txt"
[ "$(grep -c ' -> ' "$scratch/rules.txt")" -ge 4 ] || { echo "the example's rules were not all read" >&2; exit 1; }

echo "-- the demo as installed: the end-to-end test"
# The window maps, the welcome popup appears, Enter shows a popup, closing the window exits
# with 0. (Closing alone can come before the window manager has handed over the focus; the
# whole test waits for it.)
QUORVEL_DEMO=/usr/bin/quorvel-popup-demo "$build/tests/e2e/tst_e2e"

echo "-- the notification server, started by a private session bus from its installed service file"
service=/usr/share/dbus-1/services/com.quorvel.Notifyd.service
cat "$service"
grep -qx "Name=org.freedesktop.Notifications" "$service"
grep -qx "Exec=/usr/bin/quorvel-notifyd" "$service"
grep -qx "SystemdService=quorvel-notifyd.service" "$service"
for f in share/man/man1/quorvel-notifyd.1.gz share/man/man1/quorvel-notifyctl.1.gz \
    share/dbus-1/interfaces/com.quorvel.Notifyd1.xml; do
    test -f "/usr/$f" || { echo "/usr/$f is not installed" >&2; exit 1; }
done
completion=/usr/share/bash-completion/completions/quorvel-notifyctl
bash -n "$completion"
# Completion as bash offers it: the commands after the program's name.
bash -c "_init_completion() { cur=\${COMP_WORDS[COMP_CWORD]}; prev=\${COMP_WORDS[COMP_CWORD-1]}; words=(\"\${COMP_WORDS[@]}\"); cword=\$COMP_CWORD; }
    source '$completion'
    COMP_WORDS=(quorvel-notifyctl dnd ''); COMP_CWORD=2; _quorvel_notifyctl
    [ \"\${COMPREPLY[*]}\" = 'on off toggle status until' ]"
# The bus reads the installed file as it is, alone in its folder so that no other
# notification server on this machine can be the one started.
mkdir -p "$scratch/services"
cp "$service" "$scratch/services/"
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
# (titled with the summary) appears on the screen; gdbus then asks the server who it is.
cat >"$scratch/notify.sh" <<'NOTIFY'
quorvel-notifyctl count 2>/dev/null && { echo "quorvel-notifyctl started a server" >&2; exit 1; }
notify-send "Build finished" "All 23 tests passed"
for _ in $(seq 100); do
    if xdotool search --onlyvisible --name "^Build finished$" >/dev/null 2>&1; then
        # The installed control command reaches the server the bus started.
        quorvel-notifyctl --json count | grep -q '"shown":1' || {
            echo "quorvel-notifyctl does not see the popup: $(quorvel-notifyctl --json count 2>&1)" >&2
            exit 1
        }
        info=$(gdbus call --session --dest org.freedesktop.Notifications \
            --object-path /org/freedesktop/Notifications \
            --method org.freedesktop.Notifications.GetServerInformation)
        echo "GetServerInformation: $info"
        pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.Notifications |
            sed 's/^(uint32 \([0-9]*\),)$/\1/')
        exe=$(readlink "/proc/$pid/exe")
        echo "the bus started $exe (process $pid)"
        [ "$exe" = /usr/bin/quorvel-notifyd ] || { echo "not the installed server" >&2; exit 1; }
        exit 0
    fi
    sleep 0.1
done
echo "no popup titled \"Build finished\" appeared" >&2
exit 1
NOTIFY
env -u QT_QPA_PLATFORM timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session --config-file="$scratch/session.conf" -- bash "$scratch/notify.sh"

echo "-- the notification server, started by its systemd user unit"
unit=/usr/lib/systemd/user/quorvel-notifyd.service
cat "$unit"
for line in Type=dbus BusName=org.freedesktop.Notifications PartOf=graphical-session.target \
    After=graphical-session.target ExecStart=/usr/bin/quorvel-notifyd WantedBy=graphical-session.target; do
    grep -qx "$line" "$unit" || { echo "the user unit lacks $line" >&2; exit 1; }
done
# systemd's own reading of the unit, without a user manager: the program and the manual page
# it names are there.
if command -v systemd-analyze >/dev/null && command -v man >/dev/null; then
    mkdir -m 700 -p "$scratch/runtime"
    XDG_RUNTIME_DIR="$scratch/runtime" systemd-analyze --user verify "$unit"
    echo "systemd-analyze --user verify: the unit is sound"
fi
# A user manager answers on its private socket, and its session has a bus: a bare systemctl
# may answer show-environment without either.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/systemd/private" ] &&
    [ -S "$XDG_RUNTIME_DIR/bus" ] && systemctl --user show-environment >/dev/null 2>&1; then
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications)
    if [ "$owner" = "(true,)" ]; then
        echo "note: a notification server already runs in this session; the unit is not started"
    else
        systemctl --user daemon-reload
        systemctl --user start quorvel-notifyd.service
        stop_unit() { systemctl --user stop quorvel-notifyd.service || true; remove_packages; }
        trap stop_unit EXIT
        systemctl --user is-active quorvel-notifyd.service
        gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
            --method org.freedesktop.Notifications.GetServerInformation
        systemctl --user stop quorvel-notifyd.service
        trap remove_packages EXIT
        echo "systemd started and stopped quorvel-notifyd.service"
    fi
else
    echo "note: no systemd user manager here (systemctl --user is not available): the unit is checked but not started"
fi

echo "-- the examples, built out of tree against libquorvelpopup-dev's CMake package"
tools/configure.sh -S examples/hello_popup -B "$scratch/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror"
grep -qx "QuorvelPopup_DIR:PATH=/usr/lib/x86_64-linux-gnu/cmake/QuorvelPopup" "$scratch/example/CMakeCache.txt" || {
    echo "the example did not find the installed CMake package: $(grep QuorvelPopup_DIR "$scratch/example/CMakeCache.txt")" >&2
    exit 1
}
cmake --build "$scratch/example"
[ "$(loaded_library "$scratch/example/hello_popup")" = "$(realpath "$lib")" ] || {
    echo "the example does not use the installed library" >&2
    exit 1
}
echo "hello_popup: $(ldd "$scratch/example/hello_popup" | grep libQuorvelPopup)"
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

# Builds examples/NAME out of tree against the installed package, runs it with --quick
# offscreen (no display at all) and on X11, and expects each LINE in what it logs.
run_example() {
    local name=$1 seconds=$2 platform line
    shift 2
    tools/configure.sh -S "examples/$name" -B "$scratch/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror"
    cmake --build "$scratch/$name"
    for platform in offscreen xcb; do
        local display=()
        [ "$platform" = offscreen ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")
        QT_QPA_PLATFORM=$platform timeout "$seconds" "${display[@]}" \
            "$scratch/$name/$name" --quick 2>&1 | tee "$scratch/$name-$platform.log" |
            { grep -v "This plugin does not support" || true; }
        for line in "$@"; do
            grep -q "$line" "$scratch/$name-$platform.log" || {
                echo "$name did not log \"$line\" ($platform)" >&2
                exit 1
            }
        done
    done
}

echo "-- the download example: progress in place, actions, urgency and the queue"
# Left alone, every download ends in its popup's own time, the failed one after the others
# although it was critical: it waited for room, then went first.
run_example download_popup 120 "download 1: done" "download 2: done" "download 3: failed" \
    "download 1: popup expired" "download 2: popup expired" "download 3: popup expired"

echo "-- the card example: a theme of its own, per urgency and per message"
run_example card_popup 60 "critical cards: #e5484d border, 2 px" "card 1 shown" "card 3 shown" \
    "card 1 closed" "card 2 closed" "card 3 closed"

# On Wayland, with the installed library: its popups as layer surfaces on headless sway.
if [ -x "$build/tests/e2e/tst_wayland_e2e" ]; then
    QUORVEL_DOWNLOAD_EXAMPLE="$scratch/download_popup/download_popup" \
        "$build/tests/e2e/tst_wayland_e2e" installedExampleShowsLayerSurfaces
fi
