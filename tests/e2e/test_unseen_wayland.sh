#!/bin/bash
# Nobody watching, on Wayland (a headless sway): the saver asks the compositor whether its
# outputs are powered (wlr-output-power-management) without keeping a power daemon from
# controlling them, and with the outputs on it is seen and tours. A key ends it with status 0.
#
# Headless outputs cannot be powered off (wlroots 0.15 refuses to disable them: `output * dpms
# off` fails to commit), so the dark half is the watch's own test against a compositor of the
# test's making (tests/sdl/visibility_wayland_test.cpp).
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools
PROBE="$VG_BUILD_DIR/tests/e2e/vg_power_probe"
[ -x "$PROBE" ] || vg_fail "no power probe at $PROBE"
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$VG_SAVER/stat"; }

vg_start_sway 320x240
vg_wl_keyboard
"$PROBE" 5 10 >"$VG_TMP/probe.out" 2>"$VG_TMP/probe.err" || vg_skip "no output power management: $(cat "$VG_TMP/probe.err")"
grep -q '^refused 0 of' "$VG_TMP/probe.out" || vg_fail "the power probe was refused before any saver ran: $(cat "$VG_TMP/probe.out")"

printf '[Vortiglade ScreenSaver]\nFrameSeconds=0\n' >"$WINDIR/control.ini"
vg_start_saver
vg_wl_wait_window
vg_wl_settled "started"

# A daemon asking for control 200 times over 4 s, over four of the saver's looks: were the
# saver to hold the outputs' power, nearly every request would be refused.
"$PROBE" 200 20 >"$VG_TMP/probe.out" 2>"$VG_TMP/probe.err" || vg_fail "the power probe failed: $(cat "$VG_TMP/probe.err")"
read -r _ refused _ asked _ <"$VG_TMP/probe.out"
vg_note "with the saver running, a power daemon was refused control $refused times of $asked"
[ $((refused * 10)) -lt "$asked" ] || vg_fail "the saver keeps a power daemon from the outputs: $(cat "$VG_TMP/probe.out")"

# The outputs are on: it is seen, and it computes.
a=$(ticks)
sleep 2
spent=$(($(ticks) - a))
vg_note "outputs on: $spent ticks in 2 s"
[ "$spent" -gt $((hz / 5)) ] || vg_fail "with its output on the saver used only $spent ticks in 2 s"

wtype x
vg_wait_exit "$VG_SAVER" 10 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
echo "PASS"
