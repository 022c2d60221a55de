#!/bin/bash
# --window shows the saver in an ordinary framed window under a window manager: 800x600 or what
# the manager gave it, not over the screen, with the tour drawn in it; the pointer resting where
# the window appears does not end it; a key in it ends it with status 0, and so does closing it.
source "$(dirname "$0")/lib.sh"
vg_require_tools openbox

W=1280
H=1024
vg_start_x "${W}x$H"
vg_start_wm

for ending in "a key" "closing the window"; do
  # The pointer rests in the middle of the screen, where the window is likely to appear.
  xdotool mousemove $((W / 2)) $((H / 2))
  vg_start_saver --window --frame-seconds 0
  vg_wait_saver_window
  win=$(vg_saver_window)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  vg_note "window at $X,$Y, ${WIDTH}x$HEIGHT"
  [ "$WIDTH" -lt "$W" ] && [ "$HEIGHT" -lt "$H" ] || vg_fail "the window is ${WIDTH}x$HEIGHT: the whole screen"
  [ "$WIDTH,$HEIGHT" = "800,600" ] || vg_fail "the window is ${WIDTH}x$HEIGHT, not 800x600"
  # Framed by the window manager: its frame is the window's parent, larger than the window.
  frame=$(xwininfo -children -id "$win" | awk '/Parent window id/ {print $4}')
  read -r fw fh < <(xwininfo -id "$frame" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  [ "$fh" -gt "$HEIGHT" ] || vg_fail "the window has no frame (its parent is ${fw}x$fh)"
  # The tour shows in the window: many colours inside it, the rest of the screen untouched.
  shot="$VG_TMP/shot.xwd"
  drawn() {
    vg_shot "$shot" && convert "$shot" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$VG_TMP/in.png" &&
      [ "$(vg_colours "$VG_TMP/in.png")" -ge 16 ]
  }
  vg_wait_for 60 drawn || vg_fail "no frame of the tour was drawn in the window"
  vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"
  # Left of the window's frame the screen shows no tour.
  [ "$X" -gt 20 ] || vg_fail "the window is at the screen's left edge: nothing to look at beside it"
  convert "$shot" -crop "$((X - 10))x$H+0+0" +repage "$VG_TMP/beside.png"
  [ "$(vg_colours "$VG_TMP/beside.png")" -le 2 ] || vg_fail "the tour shows beside the window"
  if [ "$ending" = "a key" ]; then
    xdotool key --window "$win" space
  else
    "$VG_BUILD_DIR/tests/e2e/vg_close_window" "$win" || vg_fail "cannot ask the window manager to close the window"
  fi
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "$ending did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after $ending, not 0"
  vg_note "$ending ends it"
done
echo "PASS"
