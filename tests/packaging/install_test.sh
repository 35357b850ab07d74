#!/usr/bin/env bash
# install_test.sh BUILD_DIR VERSION: installs the build into a temporary prefix and checks
# what lands there; validates the desktop entry and the AppStream data, and that both the
# tool and the AppStream release state the project's VERSION.
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

status=0
for file in bin/kurvalin bin/kurvalin-fit share/kurvalin/help/helpindex.htm \
    share/applications/kurvalin.desktop share/metainfo/org.kurvalin.Kurvalin.metainfo.xml \
    share/icons/hicolor/16x16/apps/kurvalin.png share/icons/hicolor/24x24/apps/kurvalin.png \
    share/icons/hicolor/32x32/apps/kurvalin.png share/icons/hicolor/48x48/apps/kurvalin.png \
    share/icons/hicolor/64x64/apps/kurvalin.png share/icons/hicolor/128x128/apps/kurvalin.png \
    share/icons/hicolor/256x256/apps/kurvalin.png share/icons/hicolor/scalable/apps/kurvalin.svg; do
    if [[ ! -f "$prefix/$file" ]]; then
        echo "missing: $file"
        status=1
    fi
done
desktop-file-validate "$prefix/share/applications/kurvalin.desktop" || status=1
# A file manager offers the window for text files and hands it the one chosen.
entry="$prefix/share/applications/kurvalin.desktop"
grep -qxF 'Exec=kurvalin %f' "$entry" || { echo "Exec does not take a file"; status=1; }
grep -qxF 'MimeType=text/plain;text/csv;text/tab-separated-values;' "$entry" ||
    { echo "MimeType missing"; status=1; }
# Each PNG icon is as large as its folder says.
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kurvalin.png"
    [[ -f "$icon" ]] || continue
    read -r width height < <(pngtopnm "$icon" | head -c 64 | sed -n 2p)
    if [[ "$width $height" != "$size $size" ]]; then
        echo "icon ${size}x${size} is ${width}x${height}"
        status=1
    fi
done
rsvg-convert -w 48 -h 48 "$prefix/share/icons/hicolor/scalable/apps/kurvalin.svg" > /dev/null ||
    status=1
appstreamcli validate --no-net "$prefix/share/metainfo/org.kurvalin.Kurvalin.metainfo.xml" \
    > /dev/null || status=1
# The installed command-line tool runs from its new place.
"$prefix/bin/kurvalin-fit" --version | grep -qxF "kurvalin-fit $version" || status=1
grep -qF "<release version=\"$version\"" \
    "$prefix/share/metainfo/org.kurvalin.Kurvalin.metainfo.xml" || status=1
exit $status
