#!/bin/bash
# When its display goes away (the X server ended with TERM or KILL, or the saver's connection
# killed with xkill) the saver ends by itself with status 1 and one line on standard error,
# instead of hanging; on the desktop and in a daemon's window, as soon as it shows and once the
# tour is up. A daemon whose own connection is killed takes its window with it: the saver is
# done and ends at once with status 0, without a complaint, even in the middle of a long hold.
source "$(dirname "$0")/lib.sh"
vg_require_tools xkill

# The saver has drawn into the daemon's window: the stand-in's own colour is gone.
drawn() {
  local shot="$VG_TMP/shot.xwd"
  vg_shot "$shot" && [ "$(vg_pixel "$shot" 320 240)" != "#123456" ]
}

# A frame of the tour has replaced the splash, which sits in the middle.
tour_up() {
  local shot="$VG_TMP/shot.xwd"
  vg_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ] && [ "$(vg_pixel "$shot" 320 240)" != "#00FFFF" ]
}

# One run: mode (desktop or daemon), the way the display goes, and when (window or tour).
run() {
  local mode=$1 way=$2 moment=$3
  local what="$way in the $mode $moment"
  # Right after the start the splash is held for an hour, so the end must come from the display
  # and not from the next drawing; the tour comes up at the usual pace.
  if [ "$moment" = window ]; then
    printf '[Vortiglade ScreenSaver]\nFrameSeconds=3600\n' >"$WINDIR/control.ini"
  else
    rm -f "$WINDIR/control.ini"
  fi
  vg_start_x 640x480
  local server=${VG_PIDS[-1]}
  local target
  unset XSCREENSAVER_WINDOW
  if [ "$mode" = daemon ]; then
    rm -f "$VG_TMP/daemon.id"
    "$VG_BUILD_DIR/tests/e2e/vg_bare_window" 640 480 >"$VG_TMP/daemon.id" 2>/dev/null &
    VG_PIDS+=($!)
    vg_wait_for 30 test -s "$VG_TMP/daemon.id" || vg_fail "$what: the daemon's stand-in did not show"
    target=$(cat "$VG_TMP/daemon.id")
    export XSCREENSAVER_WINDOW=$target
    vg_start_saver
    [ "$moment" = tour ] || vg_wait_for 30 drawn || vg_fail "$what: nothing drawn in the daemon's window"
  else
    vg_start_saver
    vg_wait_saver_window
    target=$(vg_saver_window)
  fi
  if [ "$moment" = tour ]; then
    vg_wait_for 90 tour_up || vg_fail "$what: no tour within 90 s"
  fi
  vg_alive "$VG_SAVER" || vg_fail "$what: the saver ended before the display went"
  case $way in
    TERM | KILL) kill "-$way" "$server" ;;
    # On the desktop the saver's window names its connection; in the daemon's window it owns
    # none, so its connections are found by its process id.
    xkill)
      if [ "$mode" = desktop ]; then
        xkill -id "$target" >/dev/null || vg_fail "$what: xkill failed"
      else
        local clients
        clients=$("$VG_BUILD_DIR/tests/e2e/vg_clients_of" "$VG_SAVER") || vg_fail "$what: cannot list the saver's clients"
        [ -n "$clients" ] || vg_fail "$what: the saver has no connection to kill"
        # Once one is killed the saver may end and take the others with it.
        local client killed=0
        for client in $clients; do xkill -id "$client" >/dev/null 2>&1 && killed=1; done
        [ "$killed" = 1 ] || vg_fail "$what: xkill failed"
      fi
      ;;
    xkill-daemon) xkill -id "$target" >/dev/null || vg_fail "$what: xkill failed" ;;
  esac
  # A hang lasts for ever; this deadline only bounds the wait.
  vg_wait_exit "$VG_SAVER" 20 || vg_fail "$what: the saver is still running ($(ps -o %cpu= -p "$VG_SAVER")% CPU)"
  local lines
  lines=$(wc -l <"$VG_TMP/saver.err")
  if [ "$way" = xkill-daemon ]; then
    [ "$VG_STATUS" = 0 ] || vg_fail "$what: exit status $VG_STATUS, not 0"
    [ "$lines" = 0 ] || vg_fail "$what: the saver complained"
  else
    [ "$VG_STATUS" = 1 ] || vg_fail "$what: exit status $VG_STATUS, not 1"
    [ "$lines" = 1 ] || vg_fail "$what: $lines lines on standard error, not one"
    grep -q '^vortiglade: lost the connection to the X display ":' "$VG_TMP/saver.err" ||
      vg_fail "$what: the line does not say the display went away"
  fi
  vg_note "$what: status $VG_STATUS"
  if vg_alive "$server"; then
    kill -TERM "$server"
    vg_wait_exit "$server" 15 || vg_fail "the X server did not end"
  else
    wait "$server" 2>/dev/null
  fi
}

for entry in "desktop|TERM KILL xkill" "daemon|TERM KILL xkill xkill-daemon"; do
  mode=${entry%%|*}
  for way in ${entry#*|}; do
    for moment in window tour; do
      run "$mode" "$way" "$moment"
      run "$mode" "$way" "$moment"
    done
  done
done
echo "PASS"
