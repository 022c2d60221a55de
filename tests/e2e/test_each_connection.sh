#!/bin/bash
# The saver holds more than one connection to the X server (SDL keeps one for its wake-ups, the
# saver one for the pointer). Whichever of them is killed with xkill, the saver notices at once,
# even while it is idle in a splash held for an hour, and ends with status 1 and the one line a
# lost display gives; on the desktop and in a daemon's window. With every connection alive, a
# key or the daemon's SIGTERM ends it with status 0 and nothing said.
source "$(dirname "$0")/lib.sh"
vg_require_tools xkill

# Nothing is drawn after the splash for an hour: only the watch over the connections can end it.
printf '[Vortiglade ScreenSaver]\nFrameSeconds=3600\n' >"$WINDIR/control.ini"

# The saver started in the mode, past its start-up; CLIENTS lists its connections.
start() {
  local mode=$1
  vg_start_x 640x480
  SERVER=${VG_PIDS[-1]}
  unset XSCREENSAVER_WINDOW
  if [ "$mode" = daemon ]; then
    rm -f "$VG_TMP/daemon.id"
    "$VG_BUILD_DIR/tests/e2e/vg_bare_window" 640 480 >"$VG_TMP/daemon.id" 2>/dev/null &
    VG_PIDS+=($!)
    vg_wait_for 30 test -s "$VG_TMP/daemon.id" || vg_fail "$mode: the daemon's stand-in did not show"
    export XSCREENSAVER_WINDOW=$(cat "$VG_TMP/daemon.id")
    vg_start_saver
  else
    vg_start_saver
    vg_wait_saver_window 30
  fi
  vg_wait_drawn 30
  CLIENTS=$("$VG_BUILD_DIR/tests/e2e/vg_clients_of" "$VG_SAVER") || vg_fail "$mode: cannot list the saver's clients"
}

stop_server() {
  kill -TERM "$SERVER" 2>/dev/null
  vg_wait_exit "$SERVER" 15 || vg_fail "the X server did not end"
}

for mode in desktop daemon; do
  start "$mode"
  count=$(echo "$CLIENTS" | wc -w)
  vg_note "$mode: the saver has $count connections"
  [ "$count" -ge 2 ] || vg_fail "$mode: $count connections; the test needs the second one to mean anything"
  # The connections come up in the same order each time, so the n-th is the same one in each run.
  kill -TERM "$VG_SAVER" 2>/dev/null
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "$mode: the saver did not end on SIGTERM"
  stop_server
  for n in $(seq 1 "$count"); do
    start "$mode"
    client=$(echo "$CLIENTS" | sed -n "${n}p")
    [ -n "$client" ] || vg_fail "$mode: no connection number $n this time"
    killed_at=$(date +%s%N)
    xkill -id "$client" >/dev/null 2>&1 || vg_fail "$mode: xkill of connection $n failed"
    # A death noticed only on the next use would wait for the hour's hold; the deadline only
    # bounds the test.
    vg_wait_exit "$VG_SAVER" 20 || vg_fail "$mode: connection $n killed, and the saver is still running"
    took=$((($(date +%s%N) - killed_at) / 1000000))
    [ "$VG_STATUS" = 1 ] || vg_fail "$mode: connection $n killed: exit status $VG_STATUS, not 1"
    [ "$(wc -l <"$VG_TMP/saver.err")" = 1 ] || vg_fail "$mode: connection $n killed: not one line"
    grep -q "^vortiglade: lost the connection to the X display \"$DISPLAY\"\$" "$VG_TMP/saver.err" ||
      vg_fail "$mode: connection $n killed: the line does not say the display went away"
    vg_note "$mode: connection $n of $count killed: status 1 after $took ms"
    stop_server
  done

  # Every connection alive: the ordinary ends give 0 and say nothing.
  ends="TERM"
  [ "$mode" = desktop ] && ends="key TERM"
  for end in $ends; do
    start "$mode"
    if [ "$end" = key ]; then xdotool key space; else kill -TERM "$VG_SAVER"; fi
    vg_wait_exit "$VG_SAVER" 20 || vg_fail "$mode: the saver did not end on $end"
    [ "$VG_STATUS" = 0 ] || vg_fail "$mode: ended by $end: exit status $VG_STATUS, not 0"
    [ ! -s "$VG_TMP/saver.err" ] || vg_fail "$mode: ended by $end, the saver complained"
    vg_note "$mode: ended by $end: status 0"
    stop_server
  done
done
echo "PASS"
