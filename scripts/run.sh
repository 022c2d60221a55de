#!/usr/bin/env bash
# Builds Vortiglade and starts it: the saver on the desktop, or "/c" for its settings dialog.
# With no graphical display it runs in the terminal; with neither it records a short tour into
# ./tour instead and says where; the dialog it cannot show there, and says why and where the
# settings file is. VG_RUN_PROGRAM names a saver already built to use instead of building one
# (the tests give theirs).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${VG_RUN_PROGRAM:-}" ]; then
  program=$VG_RUN_PROGRAM
  recorder="$(dirname "$program")/../tools/vortiglade-record"
else
  . scripts/deps.sh
  vg_need_packages $VG_BUILD_PACKAGES

  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF >/dev/null
  cmake --build build-run
  program=build-run/shell/vortiglade
  recorder=build-run/tools/vortiglade-record
fi

# The saver itself says whether one of its display drivers can start here; it starts none. Its
# standard input and output stay this script's, so a driver that needs a terminal sees it.
why=$(mktemp)
if VG_DRIVER_CHECK=1 "$program" 2>"$why"; then
  rm -f "$why"
  exec "$program" "$@"
fi

# A recorded tour is no stand-in for the settings dialog. Where the settings are is the
# program's answer too.
if [ "$#" = 1 ] && { [ "$1" = /c ] || [ "$1" = -c ]; }; then
  rm -f "$why"
  settings="$(VG_SETTINGS_FOLDER=1 "$program")/control.ini"
  echo "The settings dialog needs a graphical display or a terminal, and neither can be used here;" \
    "run this from a desktop session, or edit the settings in $settings." >&2
  exit 1
fi
# The saver's advice names the recorder as installed; here it is the build's, by its full path.
recorder="$(cd "$(dirname "$recorder")" && pwd)/$(basename "$recorder")"
sed "s|\bvortiglade-record\b|$recorder|g" "$why" >&2
rm -f "$why"

out=tour
echo "Recording a short tour instead."
rm -rf "$out"
"$recorder" --size 640x480 --frames 8 --out "$out"
echo "The tour's frames are in $(pwd)/$out (frame-0001.png ...); $recorder --help tells what else it records."
