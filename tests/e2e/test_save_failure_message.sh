#!/bin/bash
# A save that fails on an 800 x 600 screen: the message box that says so fits on the screen
# (its text is wrapped to it), and the dialog stays open behind it.
source "$(dirname "$0")/lib.sh"
vg_require_tools xwininfo

vg_start_x 800x600
# A file where the Windows directory should be: the save cannot make its folder.
printf 'not a folder\n' >"$VG_TMP/blocker"
export WINDIR="$VG_TMP/blocker/windows"

vg_start_saver /c
vg_wait_saver_window
dialog=$(vg_saver_window)
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# OK sits at 88, 12 and is 44 x 20 dialog units in a template of 139 x 171.
bx=$(((WIDTH * 4 + 69) / 139))
by=$(((HEIGHT * 8 + 85) / 171))
# Clicked once the dialog shows its grey face, below its buttons.
shot="$VG_TMP/shot.xwd"
face_x=$((X + (130 * bx + 2) / 4))
face_y=$((Y + (64 * by + 4) / 8))
deadline=$((SECONDS + 15))
until vg_shot "$shot" && [ "$(vg_pixel "$shot" $face_x $face_y)" = "#C0C0C0" ]; do
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "the dialog did not show"
  sleep 0.1
done
xdotool mousemove $((X + (110 * bx + 2) / 4)) $((Y + (22 * by + 4) / 8)) click 1

# The box is a top-level window captioned with the program's file name (no window manager runs).
deadline=$((SECONDS + 20))
geometry=""
while [ -z "$geometry" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the program ended instead of reporting the failed save"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no message box within 20 s"
  sleep 0.1
  geometry=$(xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()" {print $4; exit}')
done
vg_note "message box $geometry"
width=${geometry%%x*}
rest=${geometry#*x}
height=${rest%%[+-]*}
[ "$width" -le 800 ] || vg_fail "the message box is $width pixels wide on an 800-pixel screen"
[ "$height" -le 600 ] || vg_fail "the message box is $height pixels high on a 600-pixel screen"
vg_alive "$VG_SAVER" || vg_fail "the dialog closed after the failed save"
echo "PASS"
