#!/bin/bash
# Under a window manager the saver still covers the whole screen above the other windows with
# the cursor hidden, and another window being activated, or a key, ends it with status 0.
source "$(dirname "$0")/lib.sh"
vg_require_tools openbox xmessage

W=1024
H=768
vg_start_x "${W}x$H"
vg_start_wm

# Another program's window in a colour the tour never shows.
mark="#123456"
xmessage -name vgother -bg "$mark" -geometry 200x60+50+50 other &
VG_PIDS+=($!)
vg_wait_for 30 xdotool search --onlyvisible --classname vgother || vg_fail "xmessage did not show"
other=$(xdotool search --onlyvisible --classname vgother | head -n1)
shot="$VG_TMP/shot.xwd"
shows_mark() { convert "$shot" -format %c histogram:info:- | grep -qi "$mark"; }
vg_wait_for 10 eval 'vg_shot "$shot" && shows_mark' || vg_fail "the other window's colour is not on the screen"

for ending in "activating another window" "a key"; do
  xdotool mousemove 500 400
  vg_start_saver
  vg_wait_saver_window
  vg_wait_drawn
  vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"
  eval "$(xdotool getwindowgeometry --shell "$(vg_saver_window)")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$W,$H" ] || vg_fail "the window is at $X,$Y size ${WIDTH}x$HEIGHT, not over the screen"
  [ "$(vg_cursor_pixels)" = 0 ] || vg_fail "the cursor shows over the saver"
  vg_shot "$shot"
  shows_mark && vg_fail "the other window shows above the saver"
  if [ "$ending" = "a key" ]; then
    xdotool key space
  else
    xdotool windowactivate "$other" || vg_fail "the window manager would not activate the other window"
  fi
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$ending did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after $ending, not 0"
  vg_note "$ending ends it"
done
echo "PASS"
