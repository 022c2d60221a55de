#!/usr/bin/env bash
# Builds Vortiglade and starts it: the saver on the desktop, or "/c" for its settings dialog.
# With no graphical display it runs in the terminal; with neither it records a short tour into
# ./tour instead and says where; the dialog it cannot show there, and says why.
set -euo pipefail
cd "$(dirname "$0")/.."

# A recorded tour is no stand-in for the settings dialog: say so before building anything. Only
# this answer comes before there is a program to ask, so only it looks at the display variables
# itself, by the rule the desktop driver's check uses (a display is named).
have_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${XSCREENSAVER_WINDOW:-}" ]; }
if ! have_display && ! { [ -t 0 ] && [ -t 1 ] && [ "${TERM:-dumb}" != dumb ]; } && [ "$#" = 1 ] &&
  { [ "$1" = /c ] || [ "$1" = -c ]; }; then
  settings="${WINDIR:-${XDG_CONFIG_HOME:-$HOME/.config}/vortiglade}/control.ini"
  echo "The settings dialog needs a graphical display or a terminal, and there is neither here (DISPLAY is not set);" \
    "run this from a desktop session, or edit the settings in $settings." >&2
  exit 1
fi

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
# The saver's advice names the recorder as installed; in this build it is in build-run.
recorder="$(pwd)/build-run/tools/vortiglade-record"
sed "s|\bvortiglade-record\b|$recorder|g" "$why" >&2
rm -f "$why"

out=tour
echo "Recording a short tour instead."
rm -rf "$out"
"$recorder" --size 640x480 --frames 8 --out "$out"
echo "The tour's frames are in $(pwd)/$out (frame-0001.png ...); $recorder --help tells what else it records."
