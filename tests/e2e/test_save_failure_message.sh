#!/bin/bash
# Saves that fail on an 800 x 600 screen: the message box fits on the screen with its button
# there to press, even for a Windows directory 100 KB long (its path is shortened, its text
# wrapped), and the dialog stays open behind it. (What each message says is checked in the
# dialog's unit tests; here the screenshots can be kept with VG_SHOT_DIR to look at.)
source "$(dirname "$0")/lib.sh"
vg_require_tools xwininfo

vg_start_x 800x600

# What stands in the way | the clause the message gives
printf 'not a folder\n' >"$VG_TMP/blocker"
mkdir -p "$VG_TMP/readonly"
printf '[Desktop]\n' >"$VG_TMP/readonly/control.ini"
chmod 444 "$VG_TMP/readonly/control.ini"
long="$VG_TMP/$(head -c 100000 /dev/zero | tr '\0' 'x')"
cases=(
  "$VG_TMP/blocker/windows|a file stands where its folder should be"
  "$VG_TMP/readonly|the file is read-only"
  "$long|the path is too long"
)
n=0
for entry in "${cases[@]}"; do
  n=$((n + 1))
  export WINDIR=${entry%%|*}
  vg_note "case $n: ${entry#*|}"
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
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "case $n: the dialog did not show"
    sleep 0.1
  done
  xdotool mousemove $((X + (110 * bx + 2) / 4)) $((Y + (22 * by + 4) / 8)) click 1

  # The box is a top-level window captioned with the program's file name (no window manager runs).
  deadline=$((SECONDS + 20))
  geometry=""
  while [ -z "$geometry" ]; do
    vg_alive "$VG_SAVER" || vg_fail "case $n: the program ended instead of reporting the failed save"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "case $n: no message box within 20 s"
    sleep 0.1
    geometry=$(xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()" {print $4, $5; exit}')
  done
  vg_note "case $n: message box $geometry"
  size=${geometry%% *}
  width=${size%%x*}
  height=${size#*x}
  height=${height%%[+-]*}
  # The position as the root sees it: xwininfo's absolute corner.
  box=$(xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()" {print $1; exit}')
  eval "$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {print "bx0=" $NF} /Absolute upper-left Y/ {print "by0=" $NF}')"
  [ "$bx0" -ge 0 ] && [ "$by0" -ge 0 ] && [ $((bx0 + width)) -le 800 ] && [ $((by0 + height)) -le 600 ] ||
    { [ -n "${VG_SHOT_DIR:-}" ] && vg_shot "$VG_SHOT_DIR/save-failure-$n.xwd"; vg_fail "case $n: the message box ($width x $height at $bx0, $by0) does not fit on the 800 x 600 screen"; }
  [ -n "${VG_SHOT_DIR:-}" ] && vg_shot "$VG_SHOT_DIR/save-failure-$n.xwd"
  # Its button, centred 42 pixels above its bottom edge, closes it; the dialog is still there.
  xdotool mousemove $((bx0 + width / 2)) $((by0 + height - 42)) click 1
  deadline=$((SECONDS + 10))
  while xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()" {found = 1} END {exit !found}'; do
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "case $n: the message box's button did not close it"
    sleep 0.1
  done
  vg_alive "$VG_SAVER" || vg_fail "case $n: the dialog closed after the failed save"
  kill -KILL "$VG_SAVER"; wait "$VG_SAVER" 2>/dev/null
done
echo "PASS"
