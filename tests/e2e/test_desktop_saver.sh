#!/bin/bash
# The saver on a desktop: it covers the whole screen, hides the cursor, shows the splash centred
# on black, then a frame of the tour, and a key ends it with status 0.
source "$(dirname "$0")/lib.sh"
vg_require_tools

W=1024
H=768
vg_start_x "${W}x$H"
# A high first ceiling keeps the splash up for a while: the first frame takes longer.
printf '[Vortiglade ScreenSaver]\nMaxIterations=999\n' >"$WINDIR/control.ini"

xdotool mousemove 100 100
[ "$(vg_cursor_pixels)" -gt 0 ] || vg_fail "the probe sees no cursor even before the saver runs"

vg_start_saver
vg_wait_saver_window
eval "$(xdotool getwindowgeometry --shell "$(vg_saver_window)")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$W,$H" ] || vg_fail "the window is at $X,$Y size ${WIDTH}x$HEIGHT, not over the screen"
[ "$(vg_cursor_pixels)" = 0 ] || vg_fail "the cursor shows over the saver"

cx=$((W / 2))
cy=$((H / 2))
shot="$VG_TMP/shot.xwd"
deadline=$((SECONDS + 30))
until vg_shot "$shot" && [ "$(vg_pixel "$shot" $cx $cy)" = "#00FFFF" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the saver ended before the splash showed"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no splash (cyan centre) within 30 s"
done
vg_note "splash seen"
# The 320 x 240 splash sits in the middle of a black screen.
for point in "0 0" "$((W - 1)) 0" "0 $((H - 1))" "$((W - 1)) $((H - 1))" "$((cx - 170)) $cy" "$((cx + 170)) $cy"; do
  [ "$(vg_pixel "$shot" $point)" = "#000000" ] || vg_fail "not black at $point beside the splash"
done
for point in "$((cx - 150)) $((cy - 110))" "$((cx + 150)) $((cy - 110))"; do
  [ "$(vg_pixel "$shot" $point)" = "#00FFFF" ] || vg_fail "the splash does not reach $point: not centred"
done

deadline=$((SECONDS + 90))
until vg_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ] && [ "$(vg_pixel "$shot" $cx $cy)" != "#00FFFF" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the saver ended before a frame showed"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no frame of the tour within 90 s"
  sleep 0.5
done
vg_note "frame seen: $(vg_colours "$shot") colours"
[ "$(vg_cursor_pixels)" = 0 ] || vg_fail "the cursor came back during the tour"

vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
echo "PASS"
