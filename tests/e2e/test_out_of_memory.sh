#!/bin/bash
# Memory or threads that cannot be had. The recorder with no thread to spare (one process
# allowed) writes the frames itself, the same bytes as a run without limits. Under address-space
# limits from tight to ample, the saver on an X server and the recorder each either do their work
# or end with status 1 and the one line "NAME: out of memory": never a signal, so never a core
# dump, never a second line. (At the tightest the dynamic loader itself cannot map the libraries
# and says so in its own one line, status 127.)
#
# Where the saver's two frame bitmaps cannot be made at all (below 50 to 100 MB, as the program
# grows), its engine reports that through its assertion, as it always has: the line, a message
# box, then abort. At those steps that report is the third outcome allowed.
source "$(dirname "$0")/lib.sh"
vg_require_tools prlimit
RECORDER="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$RECORDER" ] || vg_fail "no recorder at $RECORDER"

# --- no thread to spare --------------------------------------------------------------------
"$RECORDER" --size 320x240 --time 77 --frames 4 --out "$VG_TMP/free" 2>"$VG_TMP/free.err" ||
  vg_fail "the recorder failed without limits: $(cat "$VG_TMP/free.err")"
# The limit counts every process of the user; a user of its own has none but this one.
chmod 755 "$VG_TMP"
mkdir -p "$VG_TMP/one"
chown 65534 "$VG_TMP/one"
setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 -- \
  "$RECORDER" --size 320x240 --time 77 --frames 4 --out "$VG_TMP/one" 2>"$VG_TMP/one.err" ||
  vg_fail "the recorder with one process allowed failed: $(cat "$VG_TMP/one.err")"
for n in 1 2 3 4; do
  f=$(printf 'frame-%04d.png' "$n")
  cmp -s "$VG_TMP/free/$f" "$VG_TMP/one/$f" || vg_fail "$f differs with one process allowed"
done
vg_note "one process allowed: 4 frames, identical"

# Status and standard error of a limited run: fine when it did its work, else one line.
judge() {
  local what=$1 status=$2 err=$3 name=$4 worked=$5
  [ "$status" -lt 128 ] || vg_fail "$what: ended by signal $((status - 128))"
  if [ "$status" = 0 ] && [ "$worked" = 1 ]; then
    OUTCOME=worked
    return
  fi
  # Too little even for the dynamic loader to map the libraries: its one line, before any of ours.
  if [ "$status" = 127 ] && [ "$(wc -l <"$err")" = 1 ] && grep -q 'error while loading shared libraries' "$err"; then
    OUTCOME="not loaded"
    return
  fi
  [ "$status" = 1 ] || vg_fail "$what: exit status $status: $(cat "$err")"
  [ "$(grep -vc '^frame ' "$err")" = 1 ] && grep -qx "$name: out of memory" "$err" ||
    vg_fail "$what: status 1 without the one line: $(cat "$err")"
  OUTCOME="out of memory"
}

# --- the recorder ----------------------------------------------------------------------------
summary=""
for mb in 30 35 40 50 60 70 80 100 150 190 200 210 220 230 240 250 300 400 500; do
  out="$VG_TMP/rec-$mb"
  ( ulimit -v $((mb * 1024)); exec "$RECORDER" --size 640x480 --time 1000 --frames 3 --out "$out" ) \
    >/dev/null 2>"$VG_TMP/rec.err"
  status=$?
  worked=0
  [ "$(ls "$out" 2>/dev/null | grep -c '^frame-....\.png$')" = 3 ] && worked=1
  [ -z "$(ls -A "$out" 2>/dev/null | grep -v '^frame-....\.png$')" ] || vg_fail "recorder at $mb MB: left $(ls -A "$out")"
  judge "recorder at $mb MB" "$status" "$VG_TMP/rec.err" vortiglade-record "$worked"
  summary="$summary $mb:$OUTCOME"
done
vg_note "recorder:$summary"

# --- the saver -------------------------------------------------------------------------------
vg_start_x 640x480
tour_up() {
  local shot="$VG_TMP/shot.xwd"
  vg_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ] && [ "$(vg_pixel "$shot" 320 240)" != "#00FFFF" ]
}
summary=""
for mb in 50 60 70 80 100 150 200 300 400 500; do
  ( ulimit -v $((mb * 1024)); ulimit -c 0; exec "$VG_BIN" ) >/dev/null 2>"$VG_TMP/saver.err" &
  VG_SAVER=$!
  VG_PIDS+=("$VG_SAVER")
  # Touring, ended, or reporting that its bitmaps cannot be had: whichever comes first.
  asserted() { grep -qE '^Assertion failed: (bitmap|workBmp), file MANDELBR, line [0-9]+$' "$VG_TMP/saver.err"; }
  deadline=$((SECONDS + 90))
  until ! vg_alive "$VG_SAVER" || asserted || tour_up; do
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "saver at $mb MB: neither a tour nor an end within 90 s"
    sleep 0.2
  done
  if asserted; then
    [ "$mb" -lt 100 ] || vg_fail "saver at $mb MB: its bitmaps could not be made: $(cat "$VG_TMP/saver.err")"
    # The report's box has the keyboard; its OK ends the program as an assertion does.
    vg_alive "$VG_SAVER" && xdotool key Return
    vg_wait_exit "$VG_SAVER" 20 || vg_fail "saver at $mb MB: the assertion's box did not end it"
    [ "$VG_STATUS" = 134 ] && [ "$(wc -l <"$VG_TMP/saver.err")" = 1 ] ||
      vg_fail "saver at $mb MB: after the assertion, status $VG_STATUS: $(cat "$VG_TMP/saver.err")"
    summary="$summary $mb:bitmaps-asserted"
    continue
  fi
  worked=0
  if vg_alive "$VG_SAVER"; then
    worked=1
    xdotool key space
  fi
  vg_wait_exit "$VG_SAVER" 20 || vg_fail "saver at $mb MB: did not end on a key"
  judge "saver at $mb MB" "$VG_STATUS" "$VG_TMP/saver.err" vortiglade "$worked"
  [ "$worked" = 0 ] || [ ! -s "$VG_TMP/saver.err" ] || vg_fail "saver at $mb MB: complained: $(cat "$VG_TMP/saver.err")"
  summary="$summary $mb:$OUTCOME"
done
vg_note "saver:$summary"
echo "PASS"
