#!/usr/bin/env bash
# Regenerates docs/tour.gif, the animated tour in the README: a few dozen frames recorded with
# vortiglade-record under the default settings, played at two frames a second.
# Run from anywhere: scripts/make-tour-gif.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES imagemagick

size=240x180
seed=11
frames=24
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
cmake --build build-run --target vortiglade-record

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An empty settings folder: the defaults, whatever this user has set.
mkdir "$tmp/windir"
WINDIR="$tmp/windir" build-run/tools/vortiglade-record --size "$size" --time "$seed" --frames "$frames" \
  --out "$tmp/frames" 2>/dev/null
# The frames use at most 65 colours, so the GIF's palette keeps every pixel as recorded.
convert -delay 50 -loop 0 "$tmp"/frames/frame-*.png -layers Optimize docs/tour.gif
echo "wrote docs/tour.gif ($(du -k docs/tour.gif | cut -f1) KiB, $frames frames of $size)"
