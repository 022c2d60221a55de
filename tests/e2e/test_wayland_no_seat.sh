#!/bin/bash
# A Wayland compositor that offers no input (headless weston has no seat): the saver says so in
# one line and ends with status 1; nothing could end it there, and SDL would crash on its way in.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools weston

run="$VG_TMP/run"
mkdir -p "$run"
chmod 711 "$VG_TMP"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown "$VG_SWAY_UID:$VG_SWAY_UID" "$run"
  as=(setpriv --reuid="$VG_SWAY_UID" --regid="$VG_SWAY_UID" --clear-groups)
fi
chmod 700 "$run"
env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" "${as[@]}" \
  weston --backend=headless-backend.so --socket=wayland-vg --idle-time=0 >"$VG_TMP/weston.log" 2>&1 &
VG_PIDS+=($!)
vg_wait_for 30 test -S "$run/wayland-vg" || vg_fail "weston did not start: $(tail -n 20 "$VG_TMP/weston.log")"
unset DISPLAY
export XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-vg

vg_start_saver
vg_wait_exit "$VG_SAVER" 15 || vg_fail "the saver did not end on a compositor without a seat"
[ "$VG_STATUS" = 1 ] || vg_fail "exit status $VG_STATUS without a seat, not 1"
[ "$(wc -l <"$VG_TMP/saver.err")" = 1 ] || vg_fail "not one line on standard error"
grep -q "the Wayland compositor offers no input (no seat)" "$VG_TMP/saver.err" ||
  vg_fail "the line does not say the compositor offers no input"
vg_note "$(cat "$VG_TMP/saver.err")"
echo "PASS"
