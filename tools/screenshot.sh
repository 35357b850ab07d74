#!/usr/bin/env bash
# Takes the README's picture of the window: under Xvfb, kurvalin-demo opens the raw
# samples example, fits it and takes an X screenshot of itself, which becomes
# docs/screenshot.png. Installs Xvfb and xwd when they are missing.
#
#   tools/screenshot.sh [OUTPUT.png [SCALE]]   SCALE: the display scale (QT_SCALE_FACTOR), 1 or 2
#
# docs/screenshot-scale1.png and docs/screenshot-scale2.png are taken with scales 1 and 2.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/setup.sh

KURVALIN_PACKAGES+=(xvfb xauth x11-apps)
kurvalin_install_packages
kurvalin_build build -DCMAKE_BUILD_TYPE=Release

output=${1:-docs/screenshot.png}
scale=${2:-1}
mkdir -p "$(dirname "$output")"
xwd_file=$(mktemp --suffix=.xwd)
trap 'rm -f "$xwd_file"' EXIT

QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
    build/tools/kurvalin-demo samples examples/samples.txt 30,2,12,2 "$xwd_file"
xwdtopnm "$xwd_file" 2>/dev/null | pnmtopng > "$output"
echo "$output"
