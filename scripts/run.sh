#!/usr/bin/env bash
# Builds Vortiglade and starts it: the saver on the desktop, or "/c" for its settings dialog.
# With no graphical display it records a short tour into ./tour instead and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
cmake --build build-run

# The saver itself says whether one of its display drivers can start here; it starts none. Its
# standard input and output stay this script's, so a driver that needs a terminal sees it.
why=$(mktemp)
if VG_DRIVER_CHECK=1 build-run/shell/vortiglade 2>"$why"; then
  rm -f "$why"
  exec build-run/shell/vortiglade "$@"
fi
cat "$why" >&2
rm -f "$why"

out=tour
echo "Recording a short tour instead."
rm -rf "$out"
build-run/tools/vortiglade-record --size 640x480 --time "$(date +%s)" --frames 8 --out "$out"
echo "The tour's frames are in $(pwd)/$out (frame-0001.png ...)."
