#!/bin/bash
# How long the saver takes to end after an input event while it is computing the heaviest frame
# of a 1920 x 1080 tour: the first frame at the highest starting ceiling (999; later frames stay
# below 285). Each run starts the saver afresh on its own X server, waits for the splash (the
# engine is then at work on that frame), lets it compute a little longer, presses a key and
# times until the process has exited. Both renderers are measured, the fast one (with its worker
# threads) and the literal one, each ended by a key and by SIGTERM (as a screen-saver daemon
# ends it). Measures only: prints each run and min / median / max. A key's time includes
# starting xdotool, which on a busy machine is most of it (20 to 70 ms here); SIGTERM's does not.
#
# usage: bench/input_latency.sh [build-dir] [runs] [renderers] [ways]
#        (default: 10 runs, "fast literal", "key term")
#        (needs Xvfb, xdotool, xwd, ImageMagick)
set -u
source "$(dirname "$0")/../scripts/xvfb.sh"
build=${1:-${VG_BUILD_DIR:-$(dirname "$0")/../build}}
runs=${2:-10}
renderers=${3:-fast literal}
ways=${4:-key term}
bin="$build/shell/vortiglade"
[ -x "$bin" ] || { echo "no saver at $bin (build first, or name the build folder)" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vg-latency.XXXXXX")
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
# No hold, so a splash still up means the frame is still being computed.
printf '[Vortiglade ScreenSaver]\nMaxIterations=999\nFrameSeconds=0\n' >"$WINDIR/control.ini"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
centre() { xwd -root -silent | convert xwd:- -crop 1x1+960+540 -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}'; }

measure() {
  local renderer=$1 pause=$2 way=$3
  local results=() run saver splash start status took
  for run in $(seq 1 "$runs"); do
    xdotool mousemove 10 10
    VG_RENDER=$renderer "$bin" >/dev/null 2>"$tmp/err" &
    saver=$!
    pids+=($saver)
    splash=0
    for _ in $(seq 1 200); do
      [ "$(centre)" = "#00FFFF" ] && { splash=1; break; }
      kill -0 $saver 2>/dev/null || break
    done
    [ $splash = 1 ] || { echo "$renderer run $run: no splash seen; skipped" >&2; kill $saver 2>/dev/null; wait $saver 2>/dev/null; continue; }
    # Somewhere inside the frame's computation, a different point each run.
    sleep "$(awk -v r="$run" -v p="$pause" 'BEGIN { printf "%.3f", (r * 7 % 10) * p / 10 }')"
    [ "$(centre)" = "#00FFFF" ] || echo "$renderer run $run: the frame was done before the key; this run measures an easier frame" >&2
    start=$(now_ms)
    if [ "$way" = term ]; then kill -TERM $saver; else xdotool key a; fi
    wait $saver
    status=$?
    took=$(($(now_ms) - start))
    echo "$renderer run $run: ${took} ms from the $way to exit (status $status)"
    results+=("$took")
  done
  [ ${#results[@]} -gt 0 ] || { echo "$renderer: no run measured" >&2; return 1; }
  local sorted=($(printf '%s\n' "${results[@]}" | sort -n))
  local n=${#sorted[@]}
  echo "$renderer, $way: to exit over $n runs: min ${sorted[0]} ms, median ${sorted[$((n / 2))]} ms, max ${sorted[$((n - 1))]} ms"
}

# Keys within the first 0.2 s of the frame's computation, where its rectangles are the largest
# and the fast renderer has not finished yet, at the same moments for both renderers.
for way in $ways; do
  for renderer in $renderers; do measure "$renderer" 0.2 "$way"; done
done
echo "(each key's time includes starting xdotool)"
