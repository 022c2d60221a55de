#!/bin/bash
# Under a daemon that gives each monitor a window and a saver of its own, started in the same
# second: each saver's tour is the tour of the start second plus its monitor's index, found from
# where its window lies, so neighbouring monitors do not show the same tour. The daemon's windows
# are plain windows on two RandR monitors (640 x 480 at the origin, 800 x 600 at 900, 100).
source "$(dirname "$0")/lib.sh"
vg_require_tools xrandr compare
recorder="$VG_BUILD_DIR/tools/vortiglade-record"
window_tool="$VG_BUILD_DIR/tests/e2e/vg_bare_window"
[ -x "$recorder" ] && [ -x "$window_tool" ] || vg_fail "no recorder or window tool in $VG_BUILD_DIR"
printf '[Vortiglade ScreenSaver]\nFrameSeconds=4\n' >"$WINDIR/control.ini"

vg_start_x 1700x700
xrandr --setmonitor left 640/169x480/127+0+0 screen >/dev/null || vg_fail "cannot set the first monitor"
xrandr --setmonitor right 800/211x600/158+900+100 none >/dev/null || vg_fail "cannot set the second monitor"
monitors=(640x480+0+0 800x600+900+100)
windows=()
for k in 0 1; do
  read -r w h x y <<<"$(tr 'x+' '  ' <<<"${monitors[$k]}")"
  "$window_tool" "$w" "$h" >"$VG_TMP/window$k" 2>/dev/null &
  VG_PIDS+=($!)
  vg_wait_for 10 test -s "$VG_TMP/window$k" || vg_fail "no daemon window $k"
  windows[$k]=$(head -n1 "$VG_TMP/window$k")
  xdotool windowmove "${windows[$k]}" "$x" "$y" || vg_fail "cannot move window $k"
done
xdotool mousemove 800 650

# Started just after a second begins, so that both seed with the same second.
while [ "$(date +%N)" -gt 100000000 ]; do sleep 0.01; done
t0=$(date +%s)
pids=()
for k in 1 0; do
  XSCREENSAVER_WINDOW=${windows[$k]} "$VG_BIN" >/dev/null 2>"$VG_TMP/saver$k.err" &
  pids[$k]=$!
  VG_PIDS+=($!)
done

# Each one's second frame: the first picture after the full view.
shot="$VG_TMP/shot.xwd"
second=()
seen_full=()
t1=""
deadline=$((SECONDS + 60))
while [ -z "${second[0]:-}" ] || [ -z "${second[1]:-}" ]; do
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no second frame in both windows within 60 s"
  vg_shot "$shot"
  for k in 0 1; do
    vg_alive "${pids[$k]}" || vg_fail "saver $k ended: $(cat "$VG_TMP/saver$k.err")"
    [ -n "${second[$k]:-}" ] && continue
    read -r w h x y <<<"$(tr 'x+' '  ' <<<"${monitors[$k]}")"
    full="$VG_TMP/full$k/frame-0001.png"
    [ -e "$full" ] || "$recorder" --size "${w}x$h" --time 1 --frames 1 --out "$VG_TMP/full$k" >/dev/null 2>&1 ||
      vg_fail "the recorder failed"
    convert "$shot" -crop "${monitors[$k]}" +repage "$VG_TMP/m$k.png"
    [ "$(vg_colours "$VG_TMP/m$k.png")" -ge 16 ] || continue
    if [ "$(compare -metric AE "$VG_TMP/m$k.png" "$full" null: 2>&1)" = 0 ]; then
      seen_full[$k]=1
      # The seeds were taken before the first frame: the latest second they can be.
      [ -n "${t1:-}" ] || { [ -n "${seen_full[0]:-}" ] && [ -n "${seen_full[1]:-}" ] && t1=$(date +%s); }
    elif [ -n "${seen_full[$k]:-}" ]; then
      cp "$VG_TMP/m$k.png" "$VG_TMP/second$k.png"
      second[$k]=1
    fi
  done
done
for k in 0 1; do kill -TERM "${pids[$k]}"; done
for k in 0 1; do vg_wait_exit "${pids[$k]}" 10 || vg_fail "saver $k did not end on SIGTERM"; done

for k in 0 1; do
  read -r w h x y <<<"$(tr 'x+' '  ' <<<"${monitors[$k]}")"
  found=""
  for t in $(seq "$t0" "$t1"); do
    "$recorder" --size "${w}x$h" --time $((t + k)) --frames 2 --out "$VG_TMP/tour-$k-$t" >/dev/null 2>&1 ||
      vg_fail "the recorder failed"
    [ "$(compare -metric AE "$VG_TMP/second$k.png" "$VG_TMP/tour-$k-$t/frame-0002.png" null: 2>&1)" = 0 ] && found=$t
  done
  [ -n "$found" ] || vg_fail "window $k's second frame is no tour seeded with a second from $t0 to $t1 plus $k"
  vg_note "window $k (${monitors[$k]}): the tour of $found plus $k"
done
echo "PASS"
