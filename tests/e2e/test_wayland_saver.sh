#!/bin/bash
# The saver on Wayland (a headless sway): over another program's window it takes the output
# full screen, hides the pointer, shows the splash centred on black, then a frame of the tour
# covering the whole output, and a key ends it with status 0. An X server beside the compositor, as Xwayland is in
# a session, is not the display it chooses.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools Xvfb xdpyinfo

vg_start_x 320x240
xdisplay=$DISPLAY
vg_start_sway 1024x768
vg_wl_keyboard
vg_wl_pointer
# The pointer over the desktop, away from where the splash and the other window will be; grim
# draws it into its picture with -c.
vg_pointer move-to 100 100 1024 768
vg_wl_shot_cursor() { grim -c "$1" || vg_fail "cannot take a screenshot with the pointer"; }
# The pointer is hidden when a picture with it equals one without it. A new frame can land
# between the two pictures, so they are taken again until they agree, for at most 10 s; a
# pointer that shows never lets them agree.
vg_wl_pointer_hidden() {
  local deadline=$((SECONDS + 10))
  until vg_wl_shot_cursor "$VG_TMP/with.png" && vg_wl_shot "$VG_TMP/without.png" &&
    [ "$(compare -metric AE "$VG_TMP/with.png" "$VG_TMP/without.png" null: 2>&1)" = 0 ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}
vg_wl_shot_cursor "$VG_TMP/cursor.png"
[ "$(convert "$VG_TMP/cursor.png" -crop 24x24+100+100 -format %k info:)" -gt 1 ] ||
  vg_fail "the screenshot shows no pointer even before the saver runs"
# A high first ceiling keeps the splash up for a while: the first frame takes longer.
printf '[Vortiglade ScreenSaver]\nMaxIterations=999\n' >"$WINDIR/control.ini"

# Another program's window first (our own settings dialog will do), for the saver to cover.
"$VG_BIN" /c >"$VG_TMP/other.out" 2>"$VG_TMP/other.err" &
other=$!
VG_PIDS+=($other)
vg_wait_for 20 eval 'vg_swaymsg -t get_tree | jq -e --argjson pid '$other' "any(.. | objects; .pid? == \$pid)"' ||
  vg_fail "the other window did not show: $(cat "$VG_TMP/other.err")"

DISPLAY=$xdisplay vg_start_saver
vg_wl_wait_window
window=$(vg_wl_window)
[ "$(jq -r .fullscreen_mode <<<"$window")" = 1 ] || vg_fail "the saver is not full screen: $window"
rect=$(jq -r '.rect | "\(.x),\(.y),\(.width),\(.height)"' <<<"$window")
[ "$rect" = "0,0,$VG_W,$VG_H" ] || vg_fail "the saver's window is at $rect, not over the output"

cx=$((VG_W / 2))
cy=$((VG_H / 2))
shot="$VG_TMP/shot.png"
deadline=$((SECONDS + 30))
until vg_wl_shot "$shot" && [ "$(vg_pixel "$shot" $cx $cy)" = "#00FFFF" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the saver ended before the splash showed"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no splash (cyan centre) within 30 s: $(vg_pixel "$shot" $cx $cy)"
  sleep 0.1
done
vg_note "splash seen"
vg_wl_pointer_hidden || vg_fail "the pointer shows over the saver"
# The 320 x 240 splash in the middle of black, and black to every edge, and where the other
# window (centred, taller than the splash) would show above and below it.
for point in "0 0" "$((VG_W - 1)) 0" "0 $((VG_H - 1))" "$((VG_W - 1)) $((VG_H - 1))" "$((cx - 170)) $cy" \
  "$((cx + 170)) $cy" "$cx $((cy - 135))" "$cx $((cy + 135))"; do
  [ "$(vg_pixel "$shot" $point)" = "#000000" ] || vg_fail "not black at $point beside the splash: $(vg_pixel "$shot" $point)"
done
for point in "$((cx - 150)) $((cy - 110))" "$((cx + 150)) $((cy - 110))"; do
  [ "$(vg_pixel "$shot" $point)" = "#00FFFF" ] || vg_fail "the splash does not reach $point: not centred"
done

deadline=$((SECONDS + 90))
until vg_wl_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ] && [ "$(vg_pixel "$shot" $cx $cy)" != "#00FFFF" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the saver ended before a frame showed"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no frame of the tour within 90 s"
  sleep 0.5
done
vg_note "frame seen: $(vg_colours "$shot") colours"
vg_wl_pointer_hidden || vg_fail "the pointer came back during the tour"
# The whole view of the set reaches every edge of the output: nothing of the desktop's colour.
desktop=$(convert "$shot" -fill black +opaque "$VG_WL_DESKTOP" -fill white -opaque "$VG_WL_DESKTOP" -format '%[fx:mean]' info:)
[ "$desktop" = 0 ] || vg_fail "the desktop shows beside the tour (a fraction $desktop of the output)"

wtype x
vg_wait_exit "$VG_SAVER" 15 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
vg_alive "$other" || vg_fail "the other program ended with the saver"
echo "PASS"
