#!/bin/bash
# --window on Wayland (a headless sway): an ordinary window, never full screen, which the
# compositor tiles; the tour fills, to its corners, the size the window was given; a key ends it
# with 0, and so does the compositor closing it.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools

vg_start_sway 1024x768
vg_wl_keyboard
vg_wl_pointer
vg_pointer move-to 100 100 1024 768

# Each frame held long enough to look at it: the first is the full view, whose corners are
# outside the set, so not black.
vg_start_saver --window --frame-seconds 10
vg_wl_wait_window
vg_wl_settled "the window appearing"
window=$(vg_wl_window)
[ "$(jq -r .fullscreen_mode <<<"$window")" = 0 ] || vg_fail "the saver's window is full screen: $window"
[ "$(jq -r .type <<<"$window")" = con ] || vg_fail "the saver's window is no ordinary tiled window: $window"
read -r x y w h < <(jq -r '.rect | "\(.x) \(.y) \(.width) \(.height)"' <<<"$window")
vg_note "window at $x,$y, ${w}x$h"

shot="$VG_TMP/shot.png"
# A frame of the tour over the whole window: many colours, none of the desktop's.
drawn() {
  vg_wl_shot "$shot" && convert "$shot" -crop "${w}x$h+$x+$y" +repage "$VG_TMP/in.png" &&
    [ "$(vg_colours "$VG_TMP/in.png")" -ge 16 ] &&
    [ "$(convert "$VG_TMP/in.png" -fill black +opaque "$VG_WL_DESKTOP" -fill white -opaque "$VG_WL_DESKTOP" \
      -format '%[fx:mean]' info:)" = 0 ]
}
vg_wait_for 90 drawn || vg_fail "no frame of the tour filled the window"
corner=$(vg_pixel "$shot" $((x + w - 2)) $((y + h - 2)))
[ "$corner" != "#000000" ] || vg_fail "the tour does not reach the window's corner: it kept another size"
vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"

wtype x
vg_wait_exit "$VG_SAVER" 15 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
vg_note "a key ends it"

# Closed by the compositor, as its close binding does.
vg_start_saver --window
vg_wl_wait_window
vg_wl_settled "the window appearing"
vg_swaymsg "[pid=$VG_SAVER] kill" >/dev/null || vg_fail "sway would not close the saver's window"
vg_wait_exit "$VG_SAVER" 15 || vg_fail "closing the window did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after closing, not 0"
vg_note "closing the window ends it"
echo "PASS"
