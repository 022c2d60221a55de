#!/usr/bin/env bash
# Builds Vortiglade and starts it: the saver on the desktop, or "/c" for its settings dialog.
# With no graphical display it records a short tour into ./tour instead and says where; the
# dialog it cannot show, and says why.
set -euo pipefail
cd "$(dirname "$0")/.."

have_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${XSCREENSAVER_WINDOW:-}" ]; }
# A recorded tour is no stand-in for the settings dialog: say so before building anything.
if ! have_display && [ "$#" = 1 ] && { [ "$1" = /c ] || [ "$1" = -c ]; }; then
  settings="${WINDIR:-${XDG_CONFIG_HOME:-$HOME/.config}/vortiglade}/control.ini"
  echo "The settings dialog needs a graphical display, and there is none here (DISPLAY is not set);" \
    "run this from a desktop session, or edit the settings in $settings." >&2
  exit 1
fi

. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
cmake --build build-run

if have_display; then
  exec build-run/shell/vortiglade "$@"
fi

out=tour
echo "No graphical display here (DISPLAY is not set): recording a short tour instead."
rm -rf "$out"
build-run/tools/vortiglade-record --size 640x480 --time "$(date +%s)" --frames 8 --out "$out"
echo "The tour's frames are in $(pwd)/$out (frame-0001.png ...)."
