#!/bin/bash
# The message box of a failed save is modal on the host, with a window manager and without one:
# it has the keyboard while it is up, so the Enter that closes it never reaches the dialog behind
# it (which would save, and fail, again); and a SIGTERM while it is up ends the program within
# moments, the box's own processes with it.
source "$(dirname "$0")/lib.sh"
vg_require_tools xwininfo

# The box: a top-level window captioned with the program's file name; its id, once it shows.
box() { xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()" {print $1; exit}'; }
boxes() { xwininfo -root -tree | awk '$2 == "\"vortiglade\":" && $3 == "()"' | wc -l; }

# The dialog up with its grey face, then OK clicked: the save fails and the box shows.
failed_save() {
  local what=$1
  vg_start_saver /c
  vg_wait_saver_window
  local dialog
  dialog=$(vg_saver_window)
  # Where the dialog's client area is on the screen; xdotool counts a window manager's frame twice.
  local info X Y WIDTH HEIGHT
  info=$(xwininfo -id "$dialog")
  X=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
  Y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
  WIDTH=$(echo "$info" | awk '/Width:/ {print $2}')
  HEIGHT=$(echo "$info" | awk '/Height:/ {print $2}')
  # OK sits at 88, 12 and is 44 x 20 dialog units in a template of 139 x 171.
  local bx=$(((WIDTH * 4 + 69) / 139)) by=$(((HEIGHT * 8 + 85) / 171))
  local shot="$VG_TMP/shot.xwd" face_x=$((X + (130 * bx + 2) / 4)) face_y=$((Y + (64 * by + 4) / 8))
  local deadline=$((SECONDS + 15))
  until vg_shot "$shot" && [ "$(vg_pixel "$shot" $face_x $face_y)" = "#C0C0C0" ]; do
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$what: the dialog did not show"
    sleep 0.1
  done
  xdotool mousemove $((X + (110 * bx + 2) / 4)) $((Y + (22 * by + 4) / 8)) click 1
  vg_wait_for 20 test -n "$(box)" || vg_fail "$what: no message box within 20 s"
  BOX=$(box)
}

for wm in none openbox; do
  vg_start_x 800x600
  [ "$wm" = openbox ] && vg_start_wm
  # A file where the Windows directory should be: every save fails.
  printf 'not a folder\n' >"$VG_TMP/blocker"
  export WINDIR="$VG_TMP/blocker/windows"

  failed_save "$wm"
  # The box has the keyboard, however long it took to show.
  vg_wait_for 10 sh -c "[ \"\$(xdotool getwindowfocus)\" = \"\$(printf %d $BOX)\" ]" ||
    vg_fail "$wm: the box does not have the keyboard (focus on $(xdotool getwindowfocus), box $BOX)"
  xdotool key Return
  vg_wait_for 10 test -z "$(box)" || vg_fail "$wm: Enter did not close the box"
  # An Enter that reached the dialog would save again, and fail again, with a box of its own.
  sleep 2
  [ "$(boxes)" = 0 ] || vg_fail "$wm: the Enter that closed the box reached the dialog"
  vg_alive "$VG_SAVER" || vg_fail "$wm: the dialog closed"
  xdotool key Escape
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "$wm: the dialog did not end on Escape"
  vg_note "$wm: the box had the keyboard; the dialog saw nothing of its Enter"

  failed_save "$wm"
  group=$(ps -o pgid= -p "$VG_SAVER" | tr -d ' ')
  started=$(date +%s%N)
  kill -TERM "$VG_SAVER"
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$wm: SIGTERM did not end the program while its box was up"
  took=$((($(date +%s%N) - started) / 1000000))
  vg_wait_for 10 test -z "$(box)" || vg_fail "$wm: the box outlived the program"
  vg_note "$wm: SIGTERM with the box up: status $VG_STATUS after $took ms"

  kill -TERM "${VG_PIDS[@]}" 2>/dev/null
  for pid in "${VG_PIDS[@]}"; do vg_wait_exit "$pid" 15 || true; done
  VG_PIDS=()
done
echo "PASS"
