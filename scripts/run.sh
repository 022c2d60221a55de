#!/usr/bin/env bash
# Builds Vortiglade and starts it: the saver on the desktop, or "/c" for its settings dialog.
# With no graphical display it runs in the terminal; with neither it records a short tour into ./tour.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
cmake --build build-run

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${XSCREENSAVER_WINDOW:-}" ]; then
  exec build-run/shell/vortiglade "$@"
fi
# In a terminal the saver shows its tour right there.
if [ -t 0 ] && [ -t 1 ] && [ "${TERM:-dumb}" != dumb ]; then
  exec build-run/shell/vortiglade "$@"
fi

out=tour
echo "No graphical display (DISPLAY is not set) and no terminal here: recording a short tour instead."
rm -rf "$out"
build-run/tools/vortiglade-record --size 640x480 --time "$(date +%s)" --frames 8 --out "$out"
echo "The tour's frames are in $(pwd)/$out (frame-0001.png ...)."
