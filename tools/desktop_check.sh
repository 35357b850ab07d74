#!/usr/bin/env bash
# The window on a real X server as a user meets it: under Xvfb, in a D-Bus session with
# the accessibility bus, `kurvalin pairs.txt` starts with its file-format chooser, which
# tools/desktop_check.py answers with the keyboard (xdotool) while reading the choices
# over AT-SPI, then checks the opened file and the main window's type (xprop). In that
# window tools/accessibility_check.py then presses Ctrl+G, the calculate button and Ctrl+D,
# and reads the start fields and the fit's details dialog as a screen reader would. Then a
# fresh window gets examples/samples.txt dropped on it with the mouse from
# kurvalin-drag-source (tools/drop_check.py).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/setup.sh

KURVALIN_PACKAGES+=(xvfb xauth x11-utils xdotool dbus python3-pyatspi at-spi2-core)
kurvalin_install_packages
kurvalin_build build -DCMAKE_BUILD_TYPE=Release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/pairs.txt examples/samples.txt "$work/"
export KURVALIN_TOP=$PWD KURVALIN_WORK=$work
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    sleep 1
    cd "$KURVALIN_WORK"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$KURVALIN_TOP/build/kurvalin" pairs.txt &
    app=$!
    sleep 2
    status=0
    /usr/bin/python3 "$KURVALIN_TOP/tools/desktop_check.py" || status=$?
    /usr/bin/python3 "$KURVALIN_TOP/tools/accessibility_check.py" --estimate-and-details \
        "$KURVALIN_TOP/build/cli/kurvalin-fit" || status=$?
    kill "$app" 2>/dev/null || true
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$KURVALIN_TOP/build/kurvalin" &
    app=$!
    "$KURVALIN_TOP/build/tools/kurvalin-drag-source" samples.txt &
    source=$!
    sleep 2
    if /usr/bin/python3 "$KURVALIN_TOP/tools/drop_check.py" samples.txt; then
        echo "ok   a file dropped with the mouse was opened"
    else
        echo "FAIL a file dropped with the mouse was not opened"
        status=1
    fi
    kill "$app" "$source" 2>/dev/null || true
    exit $status
'
