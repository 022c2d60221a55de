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
  vg_dialog_press_ok "$VG_SAVER"

  # The box is a top-level window captioned with the program's file name (no window manager runs).
  deadline=$((SECONDS + 20))
  box=""
  while [ -z "$box" ]; do
    vg_alive "$VG_SAVER" || vg_fail "case $n: the program ended instead of reporting the failed save"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "case $n: no message box within 20 s"
    sleep 0.1
    box=$(vg_message_box vortiglade)
  done
  x="" y="" width="" height=""
  eval "$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {print "x=" $NF} /Absolute upper-left Y/ {print "y=" $NF}
                                    /Width:/ {print "width=" $NF} /Height:/ {print "height=" $NF}')"
  vg_note "case $n: message box $width x $height at $x, $y"
  [ -n "${VG_SHOT_DIR:-}" ] && vg_shot "$VG_SHOT_DIR/save-failure-$n.xwd"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 800 ] && [ $((y + height)) -le 600 ] ||
    vg_fail "case $n: the message box ($width x $height at $x, $y) does not fit on the 800 x 600 screen"
  # Its button, centred 42 pixels above its bottom edge, closes it; the dialog is still there.
  xdotool mousemove $((x + width / 2)) $((y + height - 42)) click 1
  deadline=$((SECONDS + 10))
  while [ -n "$(vg_message_box vortiglade)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "case $n: the message box's button did not close it"
    sleep 0.1
  done
  vg_alive "$VG_SAVER" || vg_fail "case $n: the dialog closed after the failed save"
  kill -KILL "$VG_SAVER"; wait "$VG_SAVER" 2>/dev/null
done
echo "PASS"
