#!/bin/bash
# On Wayland, as on X11: a pointer resting where the saver appears keeps it, and a move of one
# pixel, a button, a key or the focus going elsewhere ends it with status 0. Keyboards and mice
# that come and go while it runs, or before it starts, neither crash it nor end it.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools

vg_start_sway 800x600
vg_wl_keyboard
vg_wl_pointer
px=300
py=200

# Every case starts the saver with the pointer resting away from the corner, where a client
# cannot know it is until the pointer enters its window.
start_settled_saver() {
  vg_pointer move-to $px $py 800 600
  vg_start_saver
  vg_wl_wait_window
  vg_wl_settled "$1"
}

# Each key case brings a keyboard of wtype's own that goes away when it is done, so every later
# start happens in a session whose last-used keyboard is gone: the saver must survive being told
# of modifiers before any keymap.
cases=(
  "one pixel right|vg_pointer move 1 0"
  "one pixel down|vg_pointer move 0 1"
  "one pixel back to the corner's side|vg_pointer move -1 0"
  "left click|vg_pointer click 1"
  "middle click|vg_pointer click 2"
  "right click|vg_pointer click 3"
  "letter key|wtype a"
  "Escape|wtype -k Escape"
  "Shift alone|wtype -k Shift_L"
  "Alt combination|wtype -M alt x -m alt"
  "focus to another workspace|vg_swaymsg workspace 2"
  "SIGTERM|kill -TERM \$VG_SAVER"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  action=${entry#*|}
  start_settled_saver "$name"
  eval "$action" >/dev/null || vg_fail "$name: could not be given"
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$name did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "$name: exit status $VG_STATUS, not 0"
  vg_note "$name ends it"
  vg_swaymsg workspace 1 >/dev/null
done

# Motion reports without a move: the pointer put where it already is, and a pointer that the
# saver's window loses to another window and gets back at the same point.
start_settled_saver "unmoved pointer"
vg_pointer move-to $px $py 800 600
"$VG_BIN" /c >/dev/null 2>"$VG_TMP/cover.err" &
cover=$!
VG_PIDS+=($cover)
vg_wait_for 20 eval 'vg_swaymsg -t get_tree | jq -e --argjson pid '$cover' "any(.. | objects; .pid? == \$pid)"' ||
  vg_fail "the covering window did not show: $(cat "$VG_TMP/cover.err")"
kill "$cover"
vg_wl_settled "unmoved pointer"
vg_note "unmoved pointer keeps it"
wtype q
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after a key, not 0"

# A keyboard that appears while the saver runs with a key already held. When the press comes
# before the saver has the keyboard, the compositor tells it of the held key as the keyboard
# enters its window, before the keyboard's layout group: no key press, so the saver stays and
# the next key ends it. When the saver has the keyboard first, it sees the press and ends.
# Either way it ends with status 0, never with a crash. Which way it went is read from the
# saver's own protocol log: a key typed before the saver has even been given the new keyboard
# could never reach it (on a busy machine that can take longer than any fixed wait).
kill "$VG_KEYBOARD"
vg_wait_for 10 eval '! vg_seat_has keyboard' || vg_fail "the first keyboard did not leave the seat"
export WAYLAND_DEBUG=client
start_settled_saver "no keyboard"
unset WAYLAND_DEBUG
wtype -P a -s 3600000 >/dev/null 2>&1 &
VG_PIDS+=($!)
vg_wait_for 10 vg_seat_has keyboard || vg_fail "the held keyboard did not reach the seat"
# The keyboard's entry into the saver's window, with the keys it holds: array[0] for none.
entered() { grep -oE 'wl_keyboard@[0-9]+\.enter\([0-9]+, wl_surface@[0-9]+, array\[[0-9]+\]' "$VG_TMP/saver.err" | head -n1; }
vg_wait_for 30 eval '[ -n "$(entered)" ] || ! vg_alive "$VG_SAVER"' ||
  vg_fail "the saver was not given the new keyboard within 30 s"
if [[ "$(entered)" == *"array[0]" ]] || ! vg_alive "$VG_SAVER"; then
  # The press comes after the keyboard entered: the saver sees it.
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "the held key, pressed once the saver had the keyboard, did not end it"
  [ "$VG_STATUS" = 0 ] || vg_fail "a keyboard appearing with a key held: exit status $VG_STATUS, not 0"
  vg_note "a keyboard appearing with a key held: the saver saw the press and ended"
else
  vg_note "a keyboard appearing with a key held keeps it"
  wtype b
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "a key on the new keyboard did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after a key, not 0"
fi

# A mouse plugged in while the saver runs: the compositor tells the saver where the pointer is
# as it enters, which is no move; the first move of a pixel is.
vg_wl_unplug_pointer
vg_start_saver
vg_wl_wait_window
vg_wl_settled "no pointer"
vg_wl_pointer
vg_wl_settled "a pointer plugged in"
vg_note "a pointer plugged in keeps it"
vg_pointer move 0 -1
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a move of the plugged-in pointer did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after a move, not 0"
echo "PASS"
