#!/bin/bash
# The saver keeps its last tour: run on an X server and ended by a key after a few frames, it
# leaves $XDG_STATE_HOME/vortiglade/last-tour, and vortiglade-record --last then records the
# same tour up to the frame on show, whose picture equals the screenshot taken before the key.
source "$(dirname "$0")/lib.sh"
vg_require_tools
RECORD="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$RECORD" ] || vg_fail "no recorder at $RECORD"

W=640
H=480
vg_start_x "${W}x$H"
export XDG_STATE_HOME="$VG_TMP/state"
# A hold of 6 s between frames, so a frame that has just come up stays while it is looked at.
HOLD=6
printf '[Vortiglade ScreenSaver]\nZoomFactor=3\nShowStatus=1\n' >"$WINDIR/control.ini"
xdotool mousemove 10 10
vg_start_saver --frame-seconds $HOLD --max-iterations 120
vg_wait_saver_window
vg_wait_drawn

# Three changes of picture: the splash gives way to frame 1, then frames 2 and 3.
shot="$VG_TMP/shot.xwd"
previous="$VG_TMP/previous.png"
vg_shot "$shot"
convert "$shot" "$previous"
changes=0
deadline=$((SECONDS + 120))
while [ "$changes" -lt 3 ]; do
  vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "only $changes new pictures within 120 s"
  sleep 0.2
  vg_shot "$shot"
  convert "$shot" "$VG_TMP/now.png"
  if [ "$(compare -metric AE "$previous" "$VG_TMP/now.png" null: 2>&1)" != 0 ]; then
    changes=$((changes + 1))
    mv "$VG_TMP/now.png" "$previous"
    vg_note "picture $changes up at $SECONDS s"
  fi
done
# The frame came up less than 0.2 s ago and stays for the hold: look at it, then end the saver.
sleep 0.5
vg_shot "$shot"
xdotool key space
vg_wait_exit "$VG_SAVER" 15 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
convert "$shot" "$VG_TMP/last-shown.png"

kept="$XDG_STATE_HOME/vortiglade/last-tour"
[ -f "$kept" ] || vg_fail "no last tour in $kept"
vg_note "kept: $(grep -v '^#' "$kept" | tr '\n' ' ')"
grep -qx "size=${W}x$H" "$kept" || vg_fail "the last tour has the wrong size"
grep -qx "frames=3" "$kept" || vg_fail "the last tour does not end at frame 3"
grep -qx "MaxIterations=120" "$kept" || vg_fail "the run's own ceiling is not in the last tour"
grep -qx "ZoomFactor=3" "$kept" || vg_fail "the file's zoom factor is not in the last tour"

# The file's settings change before the recording: the last tour keeps what the saver had.
printf '[Vortiglade ScreenSaver]\nZoomFactor=7\n' >"$WINDIR/control.ini"
"$RECORD" --last --out "$VG_TMP/again" >"$VG_TMP/record.out" 2>&1 || vg_fail "the recorder failed: $(cat "$VG_TMP/record.out")"
[ -f "$VG_TMP/again/frame-0003.png" ] && [ ! -e "$VG_TMP/again/frame-0004.png" ] ||
  vg_fail "the recorder did not write exactly 3 frames: $(ls "$VG_TMP/again")"
diff=$(compare -metric AE "$VG_TMP/again/frame-0003.png" "$VG_TMP/last-shown.png" null: 2>&1)
[ "$diff" = 0 ] || vg_fail "the recorded frame 3 differs from the screen in $diff pixels"
vg_note "frame 3 recorded again equals the screen"
echo "PASS"
