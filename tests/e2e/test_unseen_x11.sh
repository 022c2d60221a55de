#!/bin/bash
# Nobody watching, on X11: while the X server's own screen saver blanks the screen (Xvfb's
# MIT-SCREEN-SAVER, `xset s activate`), while another window covers the saver whole, and while
# the daemon's window it draws in is unmapped, the saver computes nothing: with FrameSeconds=0,
# a busy saver, its processor time over 10 s stays under 2 % of a core. Once it can be seen again the tour goes on
# where it was, frame for frame the recorder's tour of the same seed, and a key while it is
# unseen ends it with status 0.
source "$(dirname "$0")/lib.sh"
vg_require_tools xset
RECORD="$VG_BUILD_DIR/tools/vortiglade-record"
BARE="$VG_BUILD_DIR/tests/e2e/vg_bare_window"
[ -x "$RECORD" ] || vg_fail "no recorder at $RECORD"
[ -x "$BARE" ] || vg_fail "no bare window at $BARE"

W=320
H=240
vg_start_x "${W}x$H"
vg_start_wm
hz=$(getconf CLK_TCK)

# Processor time of the saver (all its threads), in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$VG_SAVER/stat"; }

# Ticks the saver spends over $1 seconds.
ticks_over() {
  local a b
  a=$(ticks)
  sleep "$1"
  b=$(ticks)
  echo $((b - a))
}

# A saver that computes nothing while unseen: under 2 % of a core over 10 s. The frame in
# progress may finish first, so the count starts after the first quiet second (within 20 s).
expect_idle() {
  local spent deadline=$((SECONDS + 20))
  until [ "$(ticks_over 1)" -le 1 ]; do
    vg_alive "$VG_SAVER" || vg_fail "$1: the saver ended by itself"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$1: the saver never went quiet"
  done
  vg_alive "$VG_SAVER" || vg_fail "$1: the saver ended by itself"
  spent=$(ticks_over 10)
  vg_note "$1: $spent ticks in 10 s (bound $((hz / 5)))"
  [ "$spent" -le $((hz / 5)) ] || vg_fail "$1: the saver used $spent ticks of $hz a second over 10 s"
}

# A saver that is seen again computes again: within 10 s, a second in which it uses more than
# 10 % of a core.
expect_busy() {
  local spent deadline=$((SECONDS + 10))
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "$1: the saver ended by itself"
    spent=$(ticks_over 1)
    [ "$spent" -gt $((hz / 10)) ] && break
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$1: the saver used only $spent ticks a second: it did not go on"
  done
  vg_note "$1: $spent ticks in a second"
}

start_busy_saver() {
  printf '[Vortiglade ScreenSaver]\nFrameSeconds=0\nShowStatus=0\n' >"$WINDIR/control.ini"
  xdotool mousemove 5 5
  vg_start_saver
  vg_wait_saver_window
  vg_wait_drawn
}

# ---- The server's own screen saver, and a key while it is on
start_busy_saver
expect_busy "drawing"
xset s activate
expect_idle "the server's screen saver on"
xset s reset
expect_busy "the server's screen saver off again"
xset s activate
sleep 1
xdotool key a
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a key while the server's screen saver was on did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "a key while unseen: exit status $VG_STATUS, not 0"
xset s reset
vg_note "a key while unseen ends it with 0"

# ---- A window covering it whole, then its own window unmapped
start_busy_saver
"$BARE" "$W" "$H" >"$VG_TMP/bare.out" 2>"$VG_TMP/bare.err" &
bare=$!
VG_PIDS+=($bare)
vg_wait_for 10 test -s "$VG_TMP/bare.out" || vg_fail "the covering window did not show: $(cat "$VG_TMP/bare.err")"
expect_idle "covered by another window"
kill "$bare"
wait "$bare" 2>/dev/null
expect_busy "uncovered"
kill -TERM "$VG_SAVER"
vg_wait_exit "$VG_SAVER" 10 || vg_fail "SIGTERM did not end the saver"

# ---- The same frames: a held tour, dark for 8 s in the middle, against the recorder
printf '[Vortiglade ScreenSaver]\nFrameSeconds=2\nShowStatus=0\n' >"$WINDIR/control.ini"
xdotool mousemove 5 5
before=$(date +%s)
vg_start_saver
vg_wait_saver_window
vg_wait_drawn
after=$(date +%s)
# The tour is seeded with the second the engine was made; one of these is it.
for t in $(seq $((before - 1)) $((after + 1))); do
  "$RECORD" --size "${W}x$H" --time "$t" --frames 12 --out "$VG_TMP/rec-$t" 2>"$VG_TMP/rec.err" ||
    vg_fail "the recorder failed: $(cat "$VG_TMP/rec.err")"
done
# Screenshots are taken at once and told apart afterwards: comparing takes long under load, and
# the frame on the screen is known by its pixels, never by the time it is expected.
snap() { xwd -root -silent >"$1" 2>/dev/null || rm -f "$1"; }
# The recorded frames in screenshot $1, one "SEED FRAME" a line (the first frame, the whole
# set, is the same for every seed), of the seed alone once it is known.
on_screen() {
  [ -s "$1" ] && convert "xwd:$1" "$1.png" 2>/dev/null || return 0
  local f seed_of n
  for f in "$VG_TMP"/rec-${seed:-*}/frame-*.png; do
    [ "$(compare -metric AE "$f" "$1.png" null: 2>&1)" = 0 ] || continue
    seed_of=${f%/frame-*}
    n=${f##*/frame-}
    echo "${seed_of##*/rec-} $((10#${n%.png}))"
  done
}
# Sets now to the frame of the tour in screenshot $1 (of the seed, once it is known), or to
# nothing; the seed becomes known at the first frame only one seed has. Frames seen go on or
# stay, never back.
last=0
tour_frame() {
  local lines
  now=""
  lines=$(on_screen "$1")
  [ -n "$lines" ] || return 0
  if [ -z "$seed" ] && [ "$(cut -d' ' -f1 <<<"$lines" | sort -u | wc -l)" = 1 ] && [ "$(cut -d' ' -f2 <<<"$lines" | sort -u)" != 1 ]; then
    seed=$(head -n1 <<<"$lines" | cut -d' ' -f1)
  fi
  if [ -n "$seed" ]; then
    now=$(grep "^$seed " <<<"$lines" | head -n1 | cut -d' ' -f2)
  else
    now=$(head -n1 <<<"$lines" | cut -d' ' -f2)
  fi
  [ -n "$now" ] || return 0
  [ "$now" -ge "$last" ] || vg_fail "frame $now is on the screen after frame $last: the tour went back"
  last=$now
}
# Waits at most $2 seconds for recorded frame $1 or a later one on the screen.
wait_frame() {
  local deadline=$((SECONDS + $2))
  while :; do
    snap "$VG_TMP/shot.xwd"
    tour_frame "$VG_TMP/shot.xwd"
    [ -n "$now" ] && [ "$now" -ge "$1" ] && return 0
    vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "frame $1 of the recorded tour did not show within $2 s"
    sleep 0.1
  done
}
seed=""
wait_frame 2 30
# The frame on show as the screen goes dark, taken just before it does (again, brightly, if the
# shot caught no whole frame).
deadline=$((SECONDS + 20))
while :; do
  snap "$VG_TMP/dark.xwd"
  xset s activate
  tour_frame "$VG_TMP/dark.xwd"
  [ -n "$now" ] && break
  xset s reset
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no frame of the tour on the screen before the blanking"
done
dark=$now
sleep 8
xset s reset
# Shots over the first 2 s of light, told apart afterwards: the first frame among them is the
# one on show before (part of its hold is left) or the next, never a later one.
for i in $(seq 1 20); do
  snap "$VG_TMP/light-$i.xwd"
  sleep 0.1
done
now=""
for i in $(seq 1 20); do
  tour_frame "$VG_TMP/light-$i.xwd"
  [ -n "$now" ] && break
done
[ -n "$now" ] || vg_fail "no frame of the tour on the screen in 2 s after the blanking"
[ "$now" -le $((dark + 1)) ] || vg_fail "frame $now after 8 s dark, frame $dark before: the tour went on while nobody saw it"
vg_note "frame $dark on show as the screen went dark, frame $now after 8 s"
for i in $(seq $((i + 1)) 20); do tour_frame "$VG_TMP/light-$i.xwd"; done
wait_frame $((dark + 2)) 20
[ -n "$seed" ] || vg_fail "the frames seen did not tell one recorded tour from the others"
vg_note "frame $now follows, as the recorder made it (seed $seed)"
vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"

# ---- A daemon's window that the daemon unmaps (the saver's own window would lose the focus,
# which ends it)
printf '[Vortiglade ScreenSaver]\nFrameSeconds=0\nShowStatus=0\n' >"$WINDIR/control.ini"
"$BARE" "$W" "$H" >"$VG_TMP/daemon.out" 2>"$VG_TMP/daemon.err" &
daemon_pid=$!
VG_PIDS+=($daemon_pid)
vg_wait_for 10 test -s "$VG_TMP/daemon.out" || vg_fail "the daemon's window did not show: $(cat "$VG_TMP/daemon.err")"
daemon=$(cat "$VG_TMP/daemon.out")
XSCREENSAVER_WINDOW=$daemon vg_start_saver
vg_wait_drawn
expect_busy "in the daemon's window"
xdotool windowunmap "$daemon"
expect_idle "the daemon's window unmapped"
xdotool windowmap "$daemon"
expect_busy "the daemon's window mapped again"
kill -TERM "$VG_SAVER"
vg_wait_exit "$VG_SAVER" 10 || vg_fail "SIGTERM did not end the saver in the daemon's window"
[ "$VG_STATUS" = 0 ] || vg_fail "SIGTERM in the daemon's window: exit status $VG_STATUS, not 0"
kill "$daemon_pid"
wait "$daemon_pid" 2>/dev/null
echo "PASS"
