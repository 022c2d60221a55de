#!/bin/bash
# With several heads, whatever their layout, the saver covers the whole root window: once the
# tour is up no pixel of the root, nor of any head's own picture, shows the desktop. A pointer
# resting on the second head keeps it up; a one-pixel move there ends it with status 0.
#
# Layouts, each from what really makes it:
#   mirrored      Xvfb +xinerama, two screens of different sizes at the same origin; each
#                 head's picture is its screen's framebuffer (-fbdir)
#   side by side  Xephyr +xinerama with two screens inside an Xvfb; each head's picture is its
#                 Xephyr window on the outer server
#   gap, offset   one Xvfb output split into RandR monitors with xrandr --setmonitor: 640 x 480
#                 at the origin and 800 x 600 at (900, 100); the root is its picture
source "$(dirname "$0")/lib.sh"
vg_require_tools Xephyr xrandr xsetroot

# The desktop's colour; the tour never shows it.
mark="#123456"

# Starts an X server (the command and its options); DISPLAY points at it.
start_server() {
  : >"$VG_TMP/displayfd"
  "$@" -displayfd 3 -noreset -nolisten tcp 3>"$VG_TMP/displayfd" >"$VG_TMP/server.log" 2>&1 &
  VG_PIDS+=($!)
  vg_wait_for 15 test -s "$VG_TMP/displayfd" || vg_fail "$1 did not start: $(cat "$VG_TMP/server.log")"
  export DISPLAY=":$(head -n1 "$VG_TMP/displayfd")"
  vg_wait_for 10 xdpyinfo || vg_fail "cannot reach $1 on $DISPLAY"
}

# Their exit status is not looked at: Xvfb with +xinerama can abort in its own teardown (a double
# free of the server's, after a client has drawn), which says nothing about the saver.
stop_servers() {
  local pid
  for pid in "${VG_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${VG_PIDS[@]}"; do vg_wait_exit "$pid" 15 || vg_fail "process $pid did not end"; done
  VG_PIDS=()
}

shows_mark() { convert "$1" -format %c histogram:info:- | grep -qi "$mark"; }

# Pictures of what each head shows, as image files, one a line; none when the root is the
# only picture.
head_pictures() {
  case $layout in
    mirrored) echo "xwd:$VG_TMP/fb/Xvfb_screen0" && echo "xwd:$VG_TMP/fb/Xvfb_screen1" ;;
    side)
      DISPLAY=$outer xwd -root -silent >"$VG_TMP/outer.xwd" || vg_fail "cannot take a screenshot of the outer server"
      echo "$VG_TMP/outer.xwd[640x480+0+0]"
      echo "$VG_TMP/outer.xwd[800x600+650+0]"
      ;;
    gap) ;;
  esac
}

layouts=(
  "mirrored|800 600|700 500"
  "side|1440 600|1000 300"
  "gap|1700 700|1200 400"
)
for entry in "${layouts[@]}"; do
  IFS='|' read -r layout root point <<<"$entry"
  read -r rw rh <<<"$root"
  read -r px py <<<"$point"
  case $layout in
    mirrored)
      mkdir -p "$VG_TMP/fb"
      start_server Xvfb +xinerama -screen 0 640x480x24 -screen 1 800x600x24 -fbdir "$VG_TMP/fb"
      ;;
    side)
      vg_start_x 1500x700
      outer=$DISPLAY
      start_server Xephyr +xinerama -screen 640x480+0+0 -screen 800x600+650+0
      ;;
    gap)
      vg_start_x 1700x700
      xrandr --setmonitor left 640/169x480/127+0+0 screen >/dev/null || vg_fail "cannot set the first monitor"
      xrandr --setmonitor right 800/211x600/158+900+100 none >/dev/null || vg_fail "cannot set the second monitor"
      ;;
  esac
  heads=$(xdpyinfo -ext XINERAMA | grep -c 'head #')
  [ "$heads" = 2 ] || vg_fail "$layout: the server shows $heads heads, not 2"
  size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  [ "$size" = "${rw}x$rh" ] || vg_fail "$layout: the root is $size, not ${rw}x$rh"
  xsetroot -solid "$mark" || vg_fail "cannot colour the desktop"
  shot="$VG_TMP/shot.xwd"
  vg_shot "$shot"
  shows_mark "$shot" || vg_fail "$layout: the desktop's colour is not on the screen before the saver"

  xdotool mousemove "$px" "$py"
  vg_start_saver
  vg_wait_saver_window
  deadline=$((SECONDS + 90))
  # The splash, centred in the window, has gone and a frame of the tour is there.
  until vg_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ] && [ "$(vg_pixel "$shot" $((rw / 2)) $((rh / 2)))" != "#00FFFF" ]; do
    vg_alive "$VG_SAVER" || vg_fail "$layout: the saver ended before the tour showed"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$layout: no tour within 90 s"
    sleep 0.5
  done
  ! shows_mark "$shot" || vg_fail "$layout: the desktop shows beside the tour on the root"
  # Xephyr copies to its windows a moment later, so each head is given a little while.
  head_shows_tour() { [ "$(vg_colours "$1")" -ge 16 ] && ! shows_mark "$1"; }
  for n in 1 2; do
    [ "$layout" = gap ] && break
    vg_wait_for 10 eval 'head_shows_tour "$(head_pictures | sed -n ${n}p)"' ||
      vg_fail "$layout: head $n does not show the tour alone: $(head_pictures | sed -n ${n}p)"
  done
  eval "$(xdotool getwindowgeometry --shell "$(vg_saver_window)")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,$rw,$rh" ] ||
    vg_fail "$layout: the window is at $X,$Y size ${WIDTH}x$HEIGHT, not over the ${rw}x$rh root"
  vg_note "$layout: the tour covers the ${rw}x$rh root and every head"

  vg_alive "$VG_SAVER" || vg_fail "$layout: the pointer resting at $px,$py on the second head ended the saver"
  xdotool mousemove_relative 1 0
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$layout: a one-pixel move on the second head did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "$layout: exit status $VG_STATUS after a move, not 0"
  vg_note "$layout: a move on the second head ends it"
  stop_servers
done
echo "PASS"
