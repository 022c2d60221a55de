#!/bin/bash
# The pace on the desktop: with FrameSeconds=3600 the splash stays up long after the first frame
# is done (the splash is the first picture, and it is held like any frame), and a key or the
# daemon's SIGTERM during that hold ends the saver at once with status 0: the wait sleeps until
# input, not until the hour is over.
source "$(dirname "$0")/lib.sh"
vg_require_tools

W=640
H=480
vg_start_x "${W}x$H"
# The lowest ceiling makes the first frame quick; only the hold keeps it off the screen.
printf '[Vortiglade ScreenSaver]\nMaxIterations=6\nFrameSeconds=3600\n' >"$WINDIR/control.ini"
cx=$((W / 2))
cy=$((H / 2))
shot="$VG_TMP/shot.xwd"

start_held_saver() {
  xdotool mousemove 100 100
  vg_start_saver
  vg_wait_saver_window
  local deadline=$((SECONDS + 30))
  until vg_shot "$shot" && [ "$(vg_pixel "$shot" $cx $cy)" = "#00FFFF" ]; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended before the splash showed"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "no splash (cyan centre) within 30 s"
  done
}

# Longer than the default hold of 2 s, so only the configured hour keeps the frame back.
start_held_saver
sleep 3
vg_shot "$shot"
[ "$(vg_pixel "$shot" $cx $cy)" = "#00FFFF" ] || vg_fail "a frame replaced the splash before its hour was up"
vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself (status $(wait "$VG_SAVER"; echo $?))"
vg_note "splash held past the default hold"
xdotool key a
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a key during the hold did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "a key during the hold: exit status $VG_STATUS, not 0"
vg_note "a key ends the hold"

start_held_saver
# The window's appearance brings its own motion event at the unmoved pointer.
sleep 1
kill -TERM "$VG_SAVER"
vg_wait_exit "$VG_SAVER" 10 || vg_fail "SIGTERM during the hold did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "SIGTERM during the hold: exit status $VG_STATUS, not 0"
vg_note "SIGTERM ends the hold"
echo "PASS"
