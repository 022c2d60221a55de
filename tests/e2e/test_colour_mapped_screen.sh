#!/bin/bash
# On an X screen of 8-bit colour through a colour map (PseudoColor) the tour cannot show: the
# saver says so in one line and ends with status 1, rather than leaving the desktop on view.
source "$(dirname "$0")/lib.sh"
vg_require_tools

vg_start_x 640x480x8
xdpyinfo | grep -A3 'default visual' | grep -q PseudoColor || vg_fail "the server's default visual is not PseudoColor"
vg_start_saver
vg_wait_exit "$VG_SAVER" 15 || vg_fail "the saver did not end on a PseudoColor screen"
[ "$VG_STATUS" = 1 ] || vg_fail "exit status $VG_STATUS on a PseudoColor screen, not 1"
[ "$(wc -l <"$VG_TMP/saver.err")" = 1 ] || vg_fail "not one line on standard error"
grep -q "the X screen shows only 8-bit colour (PseudoColor); the saver needs 15-bit colour or more" "$VG_TMP/saver.err" ||
  vg_fail "the line does not say the screen cannot show it"
vg_note "$(cat "$VG_TMP/saver.err")"
echo "PASS"
