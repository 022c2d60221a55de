#!/bin/bash
# Every monitor its own saver. On each monitor that overlaps no other: the splash centred on that
# monitor, then the full view at that monitor's size, then a tour of its own (monitor k's is the
# recorder's tour of the start second plus k); root pixels that no monitor shows keep the
# desktop. A key ends them all with status 0; a one-pixel move on any monitor does too; a parent
# killed outright leaves no saver behind; a monitor removed while they run leaves the others up.
# Mirrored monitors share one saver over their union.
#
# Layouts, each from what really makes it:
#   side by side  Xephyr +xinerama with two screens, inside an Xvfb (RandR there sees only the
#                 first screen; Xinerama's heads are the monitors)
#   gap           one Xvfb output split with xrandr --setmonitor: 640 x 480 at the origin and
#                 800 x 600 at (900, 100), and for a while a third outside the screen
#   three         three RandR monitors in a row, 640 x 480, 800 x 600 and 1024 x 768
#   mirrored      Xvfb +xinerama, two screens of different sizes at the same origin; each head's
#                 picture is its screen's framebuffer (-fbdir)
source "$(dirname "$0")/lib.sh"
vg_require_tools Xephyr xrandr xsetroot compare
recorder="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$recorder" ] || vg_fail "no recorder at $recorder"

# The desktop's colour; the tour never shows it.
mark="#123456"
# A high first ceiling keeps the splash up while the first frame is computed; a longer hold
# keeps each frame up long enough to be looked at under load.
printf '[Vortiglade ScreenSaver]\nMaxIterations=999\nFrameSeconds=4\n' >"$WINDIR/control.ini"

# Starts an X server other than Xvfb (the command and its options); DISPLAY points at it.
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
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# "W H X Y" of a geometry WxH+X+Y.
parts() { tr 'x+' '  ' <<<"$1"; }

# The full view at a size: the recorder's first frame, which no seed changes.
full_view() {
  local out="$VG_TMP/full-$1"
  [ -e "$out/frame-0001.png" ] || "$recorder" --size "$1" --time 1 --frames 1 --out "$out" >/dev/null 2>&1 ||
    vg_fail "the recorder cannot make the full view at $1"
  echo "$out/frame-0001.png"
}

# The saver's processes below the parent, one per monitor.
savers() { pgrep -P "$VG_SAVER" 2>/dev/null; }
all_gone() {
  local pid
  for pid in "$@"; do vg_alive "$pid" && return 1; done
  return 0
}

# Waits until every monitor shows the saver (its splash or its tour, not the desktop).
wait_all_drawn() {
  local deadline=$((SECONDS + 30)) shot="$VG_TMP/drawn.xwd" k w h x y ready
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "$layout: the saver ended before every monitor showed it"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$layout: not every monitor shows the saver within 30 s"
    vg_shot "$shot"
    ready=1
    for k in "${!monitors[@]}"; do
      read -r w h x y < <(parts "${monitors[$k]}")
      [ "$(vg_pixel "$shot" $((x + w / 2)) $((y + h / 2)))" = "#00FFFF" ] ||
        [ "$(convert "$shot" -crop "${monitors[$k]}" +repage -format %k info:)" -ge 16 ] || ready=0
    done
    [ "$ready" = 1 ] && [ "$(savers | wc -l)" = "${#monitors[@]}" ] && return 0
    sleep 0.2
  done
}

end_with_key() {
  local left
  left=$(savers)
  xdotool key Escape
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "$layout: a key did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "$layout: exit status $VG_STATUS after a key, not 0"
  # shellcheck disable=SC2086
  vg_wait_for 5 all_gone $left || vg_fail "$layout: a monitor's saver outlived the end"
}

# The per-monitor checks on layout $layout with the monitors in ${monitors[@]}, the pointer
# resting at $rest (on no monitor).
check_monitors() {
  local shot="$VG_TMP/shot.xwd" k w h x y box t0 t1 t found
  local splash=() first=() second=() n=${#monitors[@]}
  xdotool mousemove $rest
  # Started just after a second begins, so that the seeds' second is known.
  while [ "$(date +%N)" -gt 100000000 ]; do sleep 0.01; done
  t0=$(date +%s)
  # Without worker threads the first frame takes long enough for the splash to be seen on a
  # loaded machine; the pixels are the same.
  VG_THREADS=0 vg_start_saver
  local deadline=$((SECONDS + 90))
  # The splash on each monitor, then the full view at its size, then its own second frame.
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "$layout: the saver ended during its tour (status $(wait "$VG_SAVER"; echo $?))"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$layout: splash ${splash[*]}, full view ${first[*]}, second frame ${second[*]} within 90 s"
    vg_shot "$shot"
    local all=1
    for k in "${!monitors[@]}"; do
      [ -n "${second[$k]:-}" ] && continue
      all=0
      read -r w h x y < <(parts "${monitors[$k]}")
      convert "$shot" -crop "${monitors[$k]}" +repage "$VG_TMP/m$k.png"
      if [ -z "${splash[$k]:-}" ]; then
        [ "$(vg_pixel "$VG_TMP/m$k.png" $((w / 2)) $((h / 2)))" = "#00FFFF" ] || continue
        # The splash's bounding box, the black around it trimmed away.
        box=$(convert "$VG_TMP/m$k.png" -trim -format '%w %h %X %Y' info:)
        read -r bw bh bx by <<<"${box//+/}"
        [ $((2 * bx + bw)) -ge $((w - 1)) ] && [ $((2 * bx + bw)) -le $((w + 1)) ] &&
          [ $((2 * by + bh)) -ge $((h - 1)) ] && [ $((2 * by + bh)) -le $((h + 1)) ] ||
          vg_fail "$layout: the splash on monitor $k (${monitors[$k]}) is at ${bw}x$bh+$bx+$by, not centred on it"
        splash[$k]=1
        vg_note "$layout: splash centred on monitor $k (${monitors[$k]})"
        # Each engine took its seed before its splash: the latest second the seeds can be.
        [ "${#splash[@]}" = "$n" ] && t1=$(date +%s)
      elif [ -z "${first[$k]:-}" ]; then
        same_picture "$VG_TMP/m$k.png" "$(full_view "${w}x$h")" || continue
        first[$k]=1
      elif ! same_picture "$VG_TMP/m$k.png" "$(full_view "${w}x$h")"; then
        cp "$VG_TMP/m$k.png" "$VG_TMP/second$k.png"
        second[$k]=1
      fi
      if [ -n "${splash[$k]:-}" ] && shows_mark "$VG_TMP/m$k.png"; then
        vg_fail "$layout: the desktop shows on monitor $k beside the saver"
      fi
    done
    [ "$all" = 1 ] && break
  done
  # Nothing drawn where no monitor shows (with Xinerama's screens there is no root there to look at).
  [ "$layout" = side ] || [ "$(vg_pixel "$shot" $rest)" = "$mark" ] ||
    vg_fail "$layout: the saver drew at $rest, which no monitor shows"
  [ "$(savers | wc -l)" = "$n" ] || vg_fail "$layout: $(savers | wc -l) savers run for $n monitors"
  end_with_key
  vg_note "$layout: each monitor showed the full view at its size; a key ended all"
  # Monitor k's tour is seeded with the start second plus k.
  for k in "${!monitors[@]}"; do
    read -r w h x y < <(parts "${monitors[$k]}")
    found=""
    for t in $(seq "$t0" "$t1"); do
      "$recorder" --size "${w}x$h" --time $((t + k)) --frames 2 --out "$VG_TMP/tour-$k-$t" >/dev/null 2>&1 ||
        vg_fail "the recorder failed"
      same_picture "$VG_TMP/second$k.png" "$VG_TMP/tour-$k-$t/frame-0002.png" && found=$t && break
    done
    [ -n "$found" ] || vg_fail "$layout: monitor $k's second frame is no tour seeded with a second from $t0 to $t1 plus $k"
  done
  vg_note "$layout: monitor k's tour is the tour of the start second plus k"
  rm -rf "$VG_TMP"/tour-*
}

# A one-pixel move on each monitor in turn ends all of them with status 0.
check_moves() {
  local k w h x y left
  for k in "${!monitors[@]}"; do
    read -r w h x y < <(parts "${monitors[$k]}")
    xdotool mousemove $((x + w / 3)) $((y + h / 3))
    vg_start_saver
    wait_all_drawn
    left=$(savers)
    vg_alive "$VG_SAVER" || vg_fail "$layout: the pointer resting on monitor $k ended the saver"
    xdotool mousemove_relative 1 0
    vg_wait_exit "$VG_SAVER" 10 || vg_fail "$layout: a one-pixel move on monitor $k did not end the saver"
    [ "$VG_STATUS" = 0 ] || vg_fail "$layout: exit status $VG_STATUS after a move on monitor $k, not 0"
    # shellcheck disable=SC2086
    vg_wait_for 5 all_gone $left || vg_fail "$layout: a saver outlived a move on monitor $k"
  done
  vg_note "$layout: a move on any monitor ends all"
}

# Side by side, Xephyr's Xinerama heads.
vg_start_x 1500x700
outer=$DISPLAY
start_server Xephyr +xinerama -screen 640x480 -screen 800x600
layout=side
monitors=(640x480+0+0 800x600+640+0)
rest="300 550"
xsetroot -solid "$mark" || vg_fail "cannot colour the desktop"
check_monitors
check_moves
stop_servers

# With a gap, and then a monitor removed while it runs.
vg_start_x 1700x700
xrandr --setmonitor left 640/169x480/127+0+0 screen >/dev/null || vg_fail "cannot set the first monitor"
xrandr --setmonitor right 800/211x600/158+900+100 none >/dev/null || vg_fail "cannot set the second monitor"
layout=gap
monitors=(640x480+0+0 800x600+900+100)
rest="800 650"
xsetroot -solid "$mark" || vg_fail "cannot colour the desktop"
check_monitors
check_moves

# A monitor that lies outside the screen is left out with one line; the others are covered.
xrandr --setmonitor far 300/80x300/80+2000+0 none >/dev/null || vg_fail "cannot set a monitor outside the screen"
vg_start_saver
wait_all_drawn
[ "$(cat "$VG_TMP/saver.err")" = "vortiglade: the monitor at 300x300+2000+0 lies outside the screen; it is left out" ] ||
  vg_fail "gap: not the one line for a monitor outside the screen: $(cat "$VG_TMP/saver.err")"
end_with_key
xrandr --delmonitor far >/dev/null || vg_fail "cannot remove the monitor outside the screen"
vg_note "gap: a monitor outside the screen is left out with one line"

# A monitor removed: the saver on the other goes on, and a key still ends all.
vg_start_saver
wait_all_drawn
xrandr --delmonitor right >/dev/null || vg_fail "cannot remove the second monitor"
sleep 3
vg_alive "$VG_SAVER" || vg_fail "removing a monitor ended the saver"
[ "$(savers | wc -l)" = 2 ] || vg_fail "removing a monitor ended a saver"
vg_shot "$VG_TMP/shot.xwd"
convert "$VG_TMP/shot.xwd" -crop 640x480+0+0 +repage "$VG_TMP/left.png"
[ "$(vg_colours "$VG_TMP/left.png")" -ge 2 ] && ! shows_mark "$VG_TMP/left.png" ||
  vg_fail "the remaining monitor no longer shows the saver"
end_with_key
vg_note "gap: a monitor removed leaves the other's saver running"
xrandr --setmonitor right 800/211x600/158+900+100 none >/dev/null || vg_fail "cannot set the second monitor again"
# The parent killed outright takes its savers with it. Last on this server: xwd can trip over
# the colour map of a client the server is still taking down.
xdotool mousemove $rest
vg_start_saver
wait_all_drawn
left=$(savers)
kill -KILL "$VG_SAVER"
# shellcheck disable=SC2086
vg_wait_for 1 all_gone $left || vg_fail "a saver outlived its killed parent by a second: $(ps -o pid,cmd -p "${left//$'\n'/,}")"
vg_note "gap: no saver outlives its killed parent"

stop_servers

# Three in a row.
vg_start_x 2464x768
xrandr --setmonitor one 640/169x480/127+0+0 screen >/dev/null || vg_fail "cannot set the first monitor"
xrandr --setmonitor two 800/211x600/158+640+0 none >/dev/null || vg_fail "cannot set the second monitor"
xrandr --setmonitor three 1024/270x768/203+1440+0 none >/dev/null || vg_fail "cannot set the third monitor"
layout=three
monitors=(640x480+0+0 800x600+640+0 1024x768+1440+0)
rest="300 700"
xsetroot -solid "$mark" || vg_fail "cannot colour the desktop"
check_monitors
check_moves
stop_servers

# Mirrored of different sizes: one saver over their union, as with one monitor.
mkdir -p "$VG_TMP/fb"
vg_start_x 640x480x24 +xinerama -screen 1 800x600x24 -fbdir "$VG_TMP/fb"
heads=$(xdpyinfo -ext XINERAMA | grep -c 'head #')
[ "$heads" = 2 ] || vg_fail "mirrored: the server shows $heads heads, not 2"
xsetroot -solid "$mark" || vg_fail "cannot colour the desktop"
xdotool mousemove 700 500
vg_start_saver
vg_wait_saver_window
[ -z "$(savers)" ] || vg_fail "mirrored: the saver started savers of its own for one group of monitors"
eval "$(xdotool getwindowgeometry --shell "$(vg_saver_window)")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "0,0,800,600" ] || vg_fail "mirrored: the window is at $X,$Y size ${WIDTH}x$HEIGHT, not over their union"
head_shows_tour() { [ "$(vg_colours "$1")" -ge 16 ] && ! shows_mark "$1"; }
for n in 0 1; do
  vg_wait_for 90 head_shows_tour "xwd:$VG_TMP/fb/Xvfb_screen$n" || vg_fail "mirrored: head $n does not show the tour alone"
done
vg_alive "$VG_SAVER" || vg_fail "mirrored: the resting pointer ended the saver"
xdotool mousemove_relative 1 0
vg_wait_exit "$VG_SAVER" 10 || vg_fail "mirrored: a one-pixel move did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "mirrored: exit status $VG_STATUS after a move, not 0"
vg_note "mirrored: one saver over the union of the heads, ended by a move"
stop_servers
echo "PASS"
