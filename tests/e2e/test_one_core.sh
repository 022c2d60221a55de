#!/bin/bash
# On one core (taskset -c 0) the fast renderer makes no worker thread and gives the frames the
# literal renderer gives; the saver tours on one core and ends on a key. With workers asked for,
# they are there while it tours, and gone when it has ended.
source "$(dirname "$0")/lib.sh"
vg_require_tools taskset
RECORD="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$RECORD" ] || vg_fail "no recorder at $RECORD"

# The recorder runs the same program on a virtual screen: frame for frame the same on one core.
taskset -c 0 "$RECORD" --size 200x150 --time 77 --frames 5 --out "$VG_TMP/one" 2>"$VG_TMP/one.err" ||
  vg_fail "the recorder failed on one core: $(cat "$VG_TMP/one.err")"
VG_RENDER=literal "$RECORD" --size 200x150 --time 77 --frames 5 --out "$VG_TMP/literal" 2>"$VG_TMP/literal.err" ||
  vg_fail "the literal recorder failed: $(cat "$VG_TMP/literal.err")"
for f in "$VG_TMP"/literal/frame-*.png; do
  [ "$(compare -metric AE "$f" "$VG_TMP/one/$(basename "$f")" null: 2>&1)" = 0 ] ||
    vg_fail "$(basename "$f") differs between one core and the literal renderer"
done
vg_note "five recorded frames equal on one core"

vg_start_x 320x240
printf '[Vortiglade ScreenSaver]\nMaxIterations=300\n' >"$WINDIR/control.ini"

# The 16 colours of the black erase and the splash; the first frame's corner is #A06000.
vga="#000000 #800000 #008000 #808000 #000080 #800080 #008080 #C0C0C0 #808080 #FF0000 #00FF00 #FFFF00 #0000FF #FF00FF #00FFFF #FFFFFF"

# Threads of a running saver, once a frame has replaced the splash.
threads_at_first_frame() {
  vg_wait_saver_window
  local deadline=$((SECONDS + 60))
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"
    vg_shot "$VG_TMP/shot.xwd"
    local corner
    corner=$(vg_pixel "$VG_TMP/shot.xwd" 0 0)
    [ -n "$corner" ] && [[ " $vga " != *" $corner "* ]] && break
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "no frame replaced the splash"
    sleep 0.1
  done
  awk '/^Threads:/ {print $2}' "/proc/$VG_SAVER/status"
}

xdotool mousemove 5 5
VG_RENDER=literal "$VG_BIN" >"$VG_TMP/saver.out" 2>"$VG_TMP/saver.err" &
VG_SAVER=$!
VG_PIDS+=("$VG_SAVER")
literal=$(threads_at_first_frame)
vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "the literal saver ended with status $VG_STATUS"

xdotool mousemove 5 5
taskset -c 0 "$VG_BIN" >"$VG_TMP/saver.out" 2>"$VG_TMP/saver.err" &
VG_SAVER=$!
VG_PIDS+=("$VG_SAVER")
one=$(threads_at_first_frame)
vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "the saver on one core ended with status $VG_STATUS"
[ "$one" = "$literal" ] || vg_fail "on one core the saver runs $one threads, the literal one $literal"
vg_note "one core: $one threads, as many as the literal renderer's"

xdotool mousemove 5 5
VG_THREADS=3 "$VG_BIN" >"$VG_TMP/saver.out" 2>"$VG_TMP/saver.err" &
VG_SAVER=$!
VG_PIDS+=("$VG_SAVER")
three=$(threads_at_first_frame)
vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "the saver with three workers ended with status $VG_STATUS"
[ "$three" = $((literal + 3)) ] || vg_fail "with three workers the saver runs $three threads, not $((literal + 3))"
vg_note "three workers while it tours, and it ends with status 0"
echo "PASS"
