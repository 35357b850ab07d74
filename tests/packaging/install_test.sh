#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix and checks what
# lands there; validates the desktop entry and the AppStream data.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

status=0
for file in bin/kurvalin bin/kurvalin-fit share/kurvalin/help/helpindex.htm \
    share/applications/kurvalin.desktop share/metainfo/org.kurvalin.Kurvalin.metainfo.xml \
    share/icons/hicolor/16x16/apps/kurvalin.png share/icons/hicolor/32x32/apps/kurvalin.png; do
    if [[ ! -f "$prefix/$file" ]]; then
        echo "missing: $file"
        status=1
    fi
done
desktop-file-validate "$prefix/share/applications/kurvalin.desktop" || status=1
appstreamcli validate --no-net "$prefix/share/metainfo/org.kurvalin.Kurvalin.metainfo.xml" \
    > /dev/null || status=1
# The installed command-line tool runs from its new place.
"$prefix/bin/kurvalin-fit" --version | grep -q '^kurvalin-fit 1.0.0.1$' || status=1
exit $status
