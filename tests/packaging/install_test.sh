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
"$prefix/bin/kurvalin-fit" --version | grep -qxF "kurvalin-fit $version" || status=1
grep -qF "<release version=\"$version\"" \
    "$prefix/share/metainfo/org.kurvalin.Kurvalin.metainfo.xml" || status=1
exit $status
