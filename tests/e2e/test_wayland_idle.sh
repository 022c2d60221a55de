#!/bin/bash
# Under sway with swayidle, as a user sets it up: the first timeout starts the saver, and the
# next one (the display going off, a locker) still fires while the saver runs; a key then ends
# the saver with status 0.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools swayidle

vg_start_sway 640x480
vg_wl_keyboard

# What swayidle runs: the saver, its process id and its exit status written down for the test.
cat >"$VG_TMP/start-saver" <<EOF
#!/bin/sh
'$VG_BIN' >'$VG_TMP/saver.out' 2>'$VG_TMP/saver.err' &
echo \$! >'$VG_TMP/saver.pid'
wait \$!
echo \$? >'$VG_TMP/saver.status'
EOF
cat >"$VG_TMP/later" <<EOF
#!/bin/sh
# Records whether the saver was still up when the later timeout came.
if kill -0 "\$(cat '$VG_TMP/saver.pid')" 2>/dev/null; then echo running; else echo gone; fi >'$VG_TMP/later.out'
EOF
chmod +x "$VG_TMP/start-saver" "$VG_TMP/later"
# Without -w: swayidle would wait for the saver to end before it saw the later timeout.
swayidle timeout 1 "$VG_TMP/start-saver" timeout 4 "$VG_TMP/later" >"$VG_TMP/swayidle.log" 2>&1 &
VG_PIDS+=($!)

vg_wait_for 20 test -s "$VG_TMP/saver.pid" || vg_fail "swayidle did not start the saver: $(cat "$VG_TMP/swayidle.log")"
VG_SAVER=$(cat "$VG_TMP/saver.pid")
vg_wl_wait_window
vg_note "the first timeout started the saver"
vg_wait_for 20 test -s "$VG_TMP/later.out" ||
  vg_fail "the later timeout did not fire while the saver ran (the saver holds the session's idle off)"
[ "$(cat "$VG_TMP/later.out")" = running ] || vg_fail "the saver was gone before the later timeout: $(cat "$VG_TMP/saver.err")"
vg_note "the later timeout fired while the saver ran"

wtype x
vg_wait_for 10 test -s "$VG_TMP/saver.status" || vg_fail "a key did not end the saver"
[ "$(cat "$VG_TMP/saver.status")" = 0 ] || vg_fail "exit status $(cat "$VG_TMP/saver.status"), not 0"
echo "PASS"
