#!/bin/bash
# How much processor time the saver takes while it tours a 1920 x 1080 screen at the default pace
# (each frame held FrameSeconds, 2): the saver's user and system time over a stretch of wall time,
# worker threads included, as a share of one core. Measures only.
#
# usage: bench/saver_cpu.sh [build-dir] [seconds] [renderers]   (default: 60 s, "fast literal")
#        (needs Xvfb)
set -u
source "$(dirname "$0")/../scripts/xvfb.sh"
build=${1:-${VG_BUILD_DIR:-$(dirname "$0")/../build}}
seconds=${2:-60}
renderers=${3:-fast literal}
bin="$build/shell/vortiglade"
[ -x "$bin" ] || { echo "no saver at $bin (build first, or name the build folder)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vg-cpu.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

vg_xvfb_start "$tmp" 1920x1080 || exit 1
pids+=("$VG_XVFB_PID")
unset XSCREENSAVER_WINDOW WAYLAND_DISPLAY
export WINDIR="$tmp"
printf '[Vortiglade ScreenSaver]\n' >"$WINDIR/control.ini"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for renderer in $renderers; do
  VG_RENDER=$renderer "$bin" >/dev/null 2>&1 &
  saver=$!
  pids+=($saver)
  start_ticks=$(cpu_ticks $saver)
  start=$(date +%s%N)
  sleep "$seconds"
  kill -0 $saver 2>/dev/null || { echo "$renderer: the saver ended by itself" >&2; continue; }
  used=$(($(cpu_ticks $saver) - start_ticks))
  wall_ms=$((($(date +%s%N) - start) / 1000000))
  kill -TERM $saver
  wait $saver 2>/dev/null
  awk -v r="$renderer" -v t="$used" -v hz="$ticks" -v w="$wall_ms" \
    'BEGIN { printf "%s: %.1f s of processor time in %.1f s: %.1f %% of one core\n", r, t / hz, w / 1000, 100 * t / hz / (w / 1000) }'
done
