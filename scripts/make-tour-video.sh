#!/usr/bin/env bash
# Regenerates docs/tour.webm, the short video of a tour linked from the README, with the
# recorder's --video: 8 frames of 240x180, each held a second as the saver would hold it.
# Run from anywhere: scripts/make-tour-video.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
cmake --build build-run --target vortiglade-record

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An empty settings folder: the defaults, whatever this user has set.
mkdir "$tmp/windir"
WINDIR="$tmp/windir" build-run/tools/vortiglade-record --size 240x180 --time 11 --frames 8 --frame-seconds 1 \
  --fps 10 --video docs/tour.webm 2>/dev/null
echo "wrote docs/tour.webm ($(du -k docs/tour.webm | cut -f1) KiB)"
