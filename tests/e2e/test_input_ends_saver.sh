#!/bin/bash
# Any mouse movement, button, key or loss of focus ends the saver with status 0, and so does a
# SIGTERM; motion events under a pointer that has not moved do not.
source "$(dirname "$0")/lib.sh"
vg_require_tools xmessage

vg_start_x 800x600
px=300
py=200

# Another program's window, for the saver to lose the focus to.
xmessage -name vgother -geometry 120x40+0+0 other &
VG_PIDS+=($!)
vg_wait_for 30 xdotool search --onlyvisible --classname vgother || vg_fail "xmessage did not show"
other=$(xdotool search --onlyvisible --classname vgother | head -n1)

start_settled_saver() {
  xdotool mousemove $px $py
  vg_start_saver
  vg_wait_saver_window
  # The window's appearance brings its own motion event at the unmoved pointer; by the time the
  # splash is drawn it has been read, and must not have ended the saver.
  vg_wait_drawn
  vg_alive "$VG_SAVER" || vg_fail "the saver ended by itself (status $(wait "$VG_SAVER"; echo $?))"
}

cases=(
  "one pixel right|xdotool mousemove_relative 1 0"
  "one pixel down|xdotool mousemove_relative 0 1"
  "left click|xdotool click 1"
  "middle click|xdotool click 2"
  "right click|xdotool click 3"
  "letter key|xdotool key a"
  "Escape|xdotool key Escape"
  "Shift alone|xdotool key shift"
  "Alt combination|xdotool key alt+x"
  "focus to another window|xdotool windowfocus $other"
  "SIGTERM|kill -TERM \$VG_SAVER"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  action=${entry#*|}
  start_settled_saver
  eval "$action" || vg_fail "$name: could not be given"
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$name did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "$name: exit status $VG_STATUS, not 0"
  vg_note "$name ends it"
done

# A click read together with the focus's arrival (the saver stopped while the focus leaves and
# comes back, then the click): it must not be taken for the click that focused the window.
start_settled_saver
saver_window=$(vg_saver_window)
kill -STOP "$VG_SAVER"
xdotool windowfocus --sync "$other" && xdotool windowfocus --sync "$saver_window" && xdotool click 1
given=$?
kill -CONT "$VG_SAVER"
[ "$given" = 0 ] || vg_fail "click with the focus: could not be given"
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a click read with the focus's arrival did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "click with the focus: exit status $VG_STATUS, not 0"
vg_note "click with the focus ends it"

# Motion events without a move: the pointer put where it is, and a window appearing over the
# pointer and going again, which sends the pointer back into the saver.
start_settled_saver
xdotool mousemove $px $py
xmessage -name vgcover -geometry 200x100+$((px - 100))+$((py - 50)) cover &
cover=$!
VG_PIDS+=($cover)
vg_wait_for 30 xdotool search --onlyvisible --classname vgcover || vg_fail "the covering window did not show"
kill "$cover"
vg_wait_for 30 eval '[ -z "$(xdotool search --onlyvisible --classname vgcover)" ]' || vg_fail "the covering window stayed"
# Nothing can be waited for here: the check is that nothing happens, for a second.
sleep 1
vg_alive "$VG_SAVER" || vg_fail "motion under an unmoved pointer ended the saver"
vg_note "unmoved pointer keeps it"
vg_end_saver
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after a key, not 0"
echo "PASS"
