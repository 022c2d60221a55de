#!/bin/bash
# The window manager is told what a window's style has: the settings dialog, which has neither a
# minimise nor a maximise box nor a sizing border, asks the manager (Motif hints) for no such
# buttons and actions and says it has one size, so openbox offers no maximise or resize for it;
# the saver in a window of its own (--window) keeps them all. (Openbox takes the minimise
# button off but keeps the minimise action whatever a window asks: it ignores that request.)
source "$(dirname "$0")/lib.sh"
vg_require_tools openbox xprop

vg_start_x 1024x768
vg_start_wm

# What openbox lets the user do with a window, as it tells pagers and taskbars.
actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS; }
has() { grep -q "_NET_WM_ACTION_$2\b" <<<"$1"; }

vg_start_saver /c
vg_wait_saver_window
dialog=$(vg_saver_window)
vg_wait_for 10 eval 'actions "$dialog" | grep -q CLOSE' || vg_fail "openbox lists no actions for the dialog"
a=$(actions "$dialog")
vg_note "dialog: $a"
for action in MOVE CLOSE; do has "$a" $action || vg_fail "the dialog cannot be ${action,,}d: $a"; done
for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
  has "$a" $action && vg_fail "the dialog offers $action: $a"
done
# The Motif hints: flags, functions, decorations. No minimise (8) or maximise (16) function, no
# minimise (32) or maximise (64) button, no resize (2) function.
read -r flags functions decorations < <(xprop -id "$dialog" _MOTIF_WM_HINTS |
  sed -n 's/.* = \(0x[0-9a-f]*\), \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\1 \2 \3/p')
[ -n "$flags" ] || vg_fail "the dialog gives the window manager no Motif hints"
vg_note "dialog's Motif hints: flags $flags, functions $functions, decorations $decorations"
(((flags & 3) == 3)) || vg_fail "the Motif hints do not speak of functions and decorations"
(((functions & (2 | 8 | 16)) == 0)) || vg_fail "the dialog asks for resize, minimise or maximise: $functions"
(((functions & (4 | 32)) == (4 | 32))) || vg_fail "the dialog does not ask to be moved and closed: $functions"
(((decorations & (32 | 64)) == 0)) || vg_fail "the dialog asks for a minimise or maximise button: $decorations"
(((decorations & 8) == 8)) || vg_fail "the dialog asks for no title: $decorations"
xdotool key Escape
vg_wait_exit "$VG_SAVER" 15 || vg_fail "Escape did not close the dialog"

xdotool mousemove 5 5
vg_start_saver --window
vg_wait_saver_window
window=$(vg_saver_window)
vg_wait_for 10 eval 'actions "$window" | grep -q CLOSE' || vg_fail "openbox lists no actions for the saver's window"
a=$(actions "$window")
vg_note "saver's window: $a"
for action in MOVE CLOSE MINIMIZE MAXIMIZE_HORZ RESIZE; do
  has "$a" $action || vg_fail "the saver's own window cannot do $action: $a"
done

vg_end_saver
echo "PASS"
