# Shared helpers for the end-to-end tests: a private X server, the saver started and watched,
# screenshots and the pixels in them. Every wait has a deadline, and everything a test starts
# is stopped when it exits, however it exits.
#
# Source it, then: vg_require_tools, vg_start_x 1024x768, vg_start_saver, vg_wait_exit ...

set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# VG_BIN may name an installed saver instead of the build's.
VG_BIN="${VG_BIN:-${VG_BUILD_DIR:?}/shell/vortiglade}"
VG_PROBE="$VG_BUILD_DIR/tests/e2e/vg_cursor_probe"
VG_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vg-e2e.XXXXXX")
VG_PIDS=()
VG_SAVER=""
VG_STATUS=""

# A person's session has none of these, and the tests choose their own display.
unset XSCREENSAVER_WINDOW WAYLAND_DISPLAY SDL_VIDEODRIVER
export WINDIR="$VG_TMP/windir"
mkdir -p "$WINDIR"

vg_fail() {
  echo "FAIL: $*" >&2
  if [ -s "$VG_TMP/saver.err" ]; then
    echo "--- saver's standard error:" >&2
    cat "$VG_TMP/saver.err" >&2
  fi
  exit 1
}

vg_note() { echo "# $*"; }

vg_skip() {
  echo "SKIP: $*"
  exit 77
}

# The process and everything below it, children first.
vg_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do vg_tree "$child"; done
  echo "$1"
}

vg_cleanup() {
  local pid all=()
  for pid in "${VG_PIDS[@]}"; do all+=($(vg_tree "$pid")); done
  for pid in "${all[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for _ in $(seq 1 20); do
    local left=0
    for pid in "${all[@]}"; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  for pid in "${all[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$VG_TMP"
}
trap vg_cleanup EXIT

vg_require_tools() {
  [ "${VG_HAVE_SDL:-1}" = 1 ] || vg_skip "this build has no desktop driver"
  [ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
  local tool missing=""
  for tool in Xvfb xdotool xwd convert "$@"; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  [ -z "$missing" ] || vg_fail "missing tools:$missing (packages: xvfb xdotool x11-apps imagemagick x11-utils xscreensaver)"
}

# Until the command succeeds, at most $1 seconds.
vg_wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A fresh X server of the given size on a display number nobody uses; DISPLAY points at it.
# The size may carry a depth (640x480x8; 24 bits otherwise). Further arguments go to Xvfb
# (+xinerama -screen 1 800x600x24 for a second screen).
vg_start_x() {
  local size=$1
  shift
  vg_xvfb_start "$VG_TMP" "$size" "$@" 2>"$VG_TMP/xvfb.err" || vg_fail "$(cat "$VG_TMP/xvfb.err")"
  VG_PIDS+=("$VG_XVFB_PID")
  vg_wait_for 10 xdpyinfo || vg_fail "cannot reach the X server on $DISPLAY"
}

# Openbox on the private X server, once it is ready for clients. It takes the root window's
# redirect early in its start-up, and a window mapped before its start-up is over is never
# managed: the map request is lost and the window stays unmapped for good. So no client may
# start until openbox runs its start-up command, which it does once its start-up is over.
# (_NET_SUPPORTING_WM_CHECK is no such sign: it is set before that, and xprop exits 0 even
# when the property is missing.)
vg_start_wm() {
  local ready="$VG_TMP/wm-ready"
  rm -f "$ready"
  openbox --sm-disable --startup "touch '$ready'" >"$VG_TMP/wm.log" 2>&1 &
  VG_PIDS+=($!)
  vg_wait_for 30 test -e "$ready" || vg_fail "openbox did not start: $(cat "$VG_TMP/wm.log")"
}

vg_alive() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 1
  # An exited child the shell has not reaped yet is not alive.
  [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]
}

# Starts the saver with the given arguments; VG_SAVER is its process id.
vg_start_saver() {
  "$VG_BIN" "$@" >"$VG_TMP/saver.out" 2>"$VG_TMP/saver.err" &
  VG_SAVER=$!
  VG_PIDS+=("$VG_SAVER")
}

# The saver's visible window id, once it is mapped.
vg_saver_window() {
  xdotool search --onlyvisible --pid "$VG_SAVER" 2>/dev/null | head -n1
}

vg_wait_saver_window() {
  local deadline=$((SECONDS + ${1:-20}))
  while [ -z "$(vg_saver_window)" ]; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended before its window showed"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "the saver's window did not show"
    sleep 0.1
  done
}

# Waits at most $2 seconds for process $1 to end; VG_STATUS is its exit status.
vg_wait_exit() {
  local pid=$1 seconds=$2
  local deadline=$((SECONDS + seconds))
  while vg_alive "$pid"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  wait "$pid"
  VG_STATUS=$?
  return 0
}

# Ends the saver as a person would, when a test is done with it.
vg_end_saver() {
  vg_alive "$VG_SAVER" || return 0
  xdotool key Escape
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "the saver did not end on a key press"
}

vg_shot() { xwd -root -silent >"$1" || vg_fail "cannot take a screenshot"; }

# "#RRGGBB" of one pixel of a screenshot.
vg_pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr a-f A-F
}

vg_colours() { convert "$1" -format %k info:; }

# Pixels of the current cursor image that show; 0 means hidden.
vg_cursor_pixels() { "$VG_PROBE"; }

# Waits at most $1 seconds (20 by default) until the screen shows the saver's splash (cyan in
# the middle) or a frame of the tour: the saver is past its start and reads its input.
vg_wait_drawn() {
  local deadline=$((SECONDS + ${1:-20})) shot="$VG_TMP/drawn.xwd" w h
  read -r w h < <(xdotool getdisplaygeometry)
  until vg_shot "$shot" && { [ "$(vg_pixel "$shot" $((w / 2)) $((h / 2)))" = "#00FFFF" ] ||
    [ "$(vg_colours "$shot")" -ge 16 ]; }; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended before it drew anything"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "the saver drew nothing within ${1:-20} s"
    sleep 0.1
  done
}

# Writes an executable script $1 that runs the program $2 with its own arguments, passes the
# daemon's signals on, and records in folder $3 the daemon's window (window), the program's
# standard error (stderr) and its exit status (status, written last).
vg_status_wrapper() {
  local wrapper=$1 program=$2 out=$3
  cat >"$wrapper" <<SCRIPT
#!/bin/sh
echo "\${XSCREENSAVER_WINDOW:-}" >"$out/window"
trap 'kill -TERM "\$child" 2>/dev/null' TERM INT HUP
"$program" "\$@" 2>"$out/stderr" &
child=\$!
while :; do
  wait "\$child"; status=\$?
  kill -0 "\$child" 2>/dev/null || break
done
echo "\$status" >"$out/status"
SCRIPT
  chmod 755 "$wrapper"
}

# Presses OK in the settings dialog of the saver process $1 once the dialog shows its grey face.
# OK sits at 88, 12 and is 44 x 20 dialog units in a template of 139 x 171.
vg_dialog_press_ok() {
  local pid=$1 dialog bx by face_x face_y shot="$VG_TMP/dialog.xwd" deadline=$((SECONDS + 20))
  until dialog=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [ -n "$dialog" ]; do
    vg_alive "$pid" || vg_fail "the dialog's program ended before its window showed"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "the dialog's window did not show"
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  bx=$(((WIDTH * 4 + 69) / 139))
  by=$(((HEIGHT * 8 + 85) / 171))
  face_x=$((X + (130 * bx + 2) / 4))
  face_y=$((Y + (64 * by + 4) / 8))
  until vg_shot "$shot" && [ "$(vg_pixel "$shot" $face_x $face_y)" = "#C0C0C0" ]; do
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "the dialog did not show"
    sleep 0.1
  done
  xdotool mousemove $((X + (110 * bx + 2) / 4)) $((Y + (22 * by + 4) / 8)) click 1
}

# The window id of a message box captioned "$1" (a top-level window of that name), or nothing.
vg_message_box() {
  xwininfo -root -tree | awk -v name="\"$1\":" '$2 == name && $3 == "()" {print $1; exit}'
}
