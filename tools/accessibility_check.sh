#!/usr/bin/env bash
# Shows what a screen reader reads of the main window after a fit: starts the window
# (kurvalin-demo, holding it open) under Xvfb in a D-Bus session with the accessibility
# bus, and walks its tree over AT-SPI with tools/accessibility_check.py.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/setup.sh

KURVALIN_PACKAGES+=(xvfb xauth dbus python3-pyatspi at-spi2-core)
kurvalin_install_packages
kurvalin_build build -DCMAKE_BUILD_TYPE=Release

xvfb-run -a dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/tools/kurvalin-demo samples \
        examples/samples.txt 30,2,12,2 --hold 8 &
    sleep 3
    /usr/bin/python3 tools/accessibility_check.py kurvalin
    wait
'
