#!/bin/bash
# The saver as tmux's lock command: a tmux client inside another tmux's pane (so the outer one
# can read the screen) locks its session; the pane then shows the tour as symbol art, and a key
# sent to it ends the saver and unlocks the session.
source "$(dirname "$0")/lib.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
command -v tmux >/dev/null || vg_fail "tmux is missing (package tmux)"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
unset DISPLAY TMUX

outer=(tmux -L "vgouter$$" -f /dev/null)
inner=(tmux -L "vginner$$" -f "$VG_TMP/inner.conf")
cleanup_tmux() {
  "${outer[@]}" kill-server 2>/dev/null
  "${inner[@]}" kill-server 2>/dev/null
  vg_cleanup
}
trap cleanup_tmux EXIT
printf 'set -g lock-command "%s"\n' "$VG_BIN" >"$VG_TMP/inner.conf"

"${inner[@]}" new-session -d -s work -x 100 -y 30 "echo 'inner shell ready'; exec sleep 600" ||
  vg_fail "cannot start the inner tmux"
"${outer[@]}" new-session -d -s view -x 100 -y 30 "${inner[*]} attach -t work" ||
  vg_fail "cannot start the outer tmux"
pane() { "${outer[@]}" capture-pane -p -t view "$@"; }
vg_wait_for 15 eval 'pane | grep -q "inner shell ready"' || vg_fail "the inner session does not show: $(pane)"

"${inner[@]}" lock-session -t work || vg_fail "tmux would not lock"
# Symbol art: block elements in colour all over the pane.
# Block elements are U+2580 to U+259F: bytes E2 96 80 to E2 96 9F.
art() { pane | LC_ALL=C grep -o $'\xe2\x96[\x80-\x9f]' | wc -l; }
vg_wait_for 20 eval '[ "$(art)" -gt 200 ]' || vg_fail "no symbol art while locked ($(art) block symbols): $(pane)"
pane -e | grep -q $'\e\\[38;5;' || vg_fail "the symbol art has no colours"
vg_note "locked: $(art) block symbols on the pane"

"${outer[@]}" send-keys -t view q
vg_wait_for 15 eval 'pane | grep -q "inner shell ready"' || vg_fail "a key did not unlock the session: $(pane)"
[ "$(art)" = 0 ] || vg_fail "symbols of the tour stayed on the pane"
echo "PASS"
