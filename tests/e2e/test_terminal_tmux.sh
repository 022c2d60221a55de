#!/bin/bash
# The saver inside tmux. As the lock command, exactly as the README sets it up: a tmux client
# inside another tmux's pane (so the outer one can read the screen) locks its session; the pane
# shows the tour as symbol art; a key ends the saver, then the locker runs and unlocks it; with
# the locker missing the client stays locked (fails closed), Ctrl+C included. In a pane of a
# session nobody is attached to: the saver computes nothing, the tour goes on once a client
# attaches again, and a key sent to the pane still ends it.
source "$(dirname "$0")/lib.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
command -v tmux >/dev/null || vg_fail "missing tmux (package tmux)"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
unset DISPLAY TMUX
SOURCE_DIR="${VG_SOURCE_DIR:-$(dirname "$0")/../..}"

# Each setting-up gets servers of its own: a server just killed may still hold its socket.
servers=0
outer=(tmux -L "vgouter$$" -f /dev/null)
inner=(tmux -L "vginner$$" -f "$VG_TMP/inner.conf")
seen=(tmux -L "vgseen$$" -f /dev/null)
cleanup_tmux() {
  "${outer[@]}" kill-server 2>/dev/null
  "${inner[@]}" kill-server 2>/dev/null
  "${seen[@]}" kill-server 2>/dev/null
  # The lock line's stay-locked loop runs in the inner client's terminal and outlives both
  # servers; it is this run's own (its locker's path is in this run's folder).
  local pid
  for pid in $(pgrep -f -- "$VG_TMP/no-such-vlock"); do
    pkill -P "$pid"
    kill "$pid"
  done
  vg_cleanup
}
trap cleanup_tmux EXIT
pane() { "${outer[@]}" capture-pane -p -t view "$@"; }
# Block elements are U+2580 to U+259F: bytes E2 96 80 to E2 96 9F.
art() { pane | LC_ALL=C grep -o $'\xe2\x96[\x80-\x9f]' | wc -l; }

# A stand-in for vlock: says so, and unlocks on Enter.
cat >"$VG_TMP/fake-vlock" <<'SCRIPT'
#!/bin/sh
echo "fake vlock asks for a password"
read -r password
SCRIPT
chmod 755 "$VG_TMP/fake-vlock"

# The README's line, with this build's saver and the given locker.
readme_line=$(grep -m1 '^set -g lock-command' "$SOURCE_DIR/README.md") || vg_fail "the README has no tmux lock line"
lock_with() {
  printf '%s\n' "$readme_line" | sed "s#vortiglade;#$VG_BIN;#; s#vlock ||#$1 ||#" >"$VG_TMP/inner.conf"
  grep -q "$1" "$VG_TMP/inner.conf" || vg_fail "the README's lock line has no vlock to replace: $readme_line"
  "${inner[@]}" kill-server 2>/dev/null
  "${outer[@]}" kill-server 2>/dev/null
  servers=$((servers + 1))
  outer=(tmux -L "vgouter$$-$servers" -f /dev/null)
  inner=(tmux -L "vginner$$-$servers" -f "$VG_TMP/inner.conf")
  "${inner[@]}" new-session -d -s work -x 100 -y 30 "echo 'inner shell ready'; exec sleep 600" ||
    vg_fail "cannot start the inner tmux"
  # The client is no program of the outer tmux's: nobody is attached to that one, and a saver
  # that asked it would rightly think nobody sees it.
  "${outer[@]}" new-session -d -s view -x 100 -y 30 "env -u TMUX -u TMUX_PANE ${inner[*]} attach -t work" ||
    vg_fail "cannot start the outer tmux"
  vg_wait_for 15 eval 'pane | grep -q "inner shell ready"' || vg_fail "the inner session does not show: $(pane)"
  "${inner[@]}" lock-session -t work || vg_fail "tmux would not lock"
  vg_wait_for 20 eval '[ "$(art)" -gt 200 ]' || vg_fail "no symbol art while locked ($(art) block symbols): $(pane)"
}

# With the locker there: the tour, then the locker, then the session again.
lock_with "$VG_TMP/fake-vlock"
pane -e | grep -q $'\e\\[38;5;' || vg_fail "the symbol art has no colours"
vg_note "locked: $(art) block symbols on the pane"
"${outer[@]}" send-keys -t view q
vg_wait_for 15 eval 'pane | grep -q "fake vlock asks"' || vg_fail "the locker did not follow the saver: $(pane)"
[ "$(art)" = 0 ] || vg_fail "symbols of the tour stayed on the pane"
"${outer[@]}" send-keys -t view Enter
vg_wait_for 15 eval 'pane | grep -q "inner shell ready"' || vg_fail "the locker did not unlock the session: $(pane)"

# With the locker missing: still locked after the saver, Ctrl+C and Ctrl+Z too.
lock_with "$VG_TMP/no-such-vlock"
"${outer[@]}" send-keys -t view q
vg_wait_for 15 eval 'pane | grep -q "this client stays locked"' || vg_fail "no word of the missing locker: $(pane)"
"${outer[@]}" send-keys -t view C-c
"${outer[@]}" send-keys -t view C-z
"${outer[@]}" send-keys -t view Enter
sleep 2
pane | grep -q "inner shell ready" && vg_fail "the session unlocked without a locker: $(pane)"
vg_note "without a locker the client stays locked"
"${inner[@]}" kill-server 2>/dev/null
"${outer[@]}" kill-server 2>/dev/null
outer=(tmux -L "vgouter$$-seen" -f /dev/null)

# In a pane nobody sees. The tour without a pause, so it would compute all the time.
printf '[Vortiglade ScreenSaver]\nFrameSeconds=0\n' >"$WINDIR/control.ini"
"${seen[@]}" new-session -d -s tour -x 100 -y 30 \
  "env WINDIR='$WINDIR' '$VG_BIN'; echo \"status \$?\" >'$VG_TMP/seen-status'; exec sleep 600" ||
  vg_fail "cannot start the tmux that runs the saver"
shell=$("${seen[@]}" display-message -p -t tour '#{pane_pid}')
vg_wait_for 10 eval 'saver=$(pgrep -P '"$shell"' -x vortiglade); [ -n "$saver" ]' || saver=$shell
[ "$(cat "/proc/$saver/comm")" = vortiglade ] || vg_fail "the saver did not start in the pane"
# Its CPU time in clock ticks.
ticks() { awk '{print $14 + $15}' "/proc/$saver/stat"; }
share_over() {
  local t0 t1
  t0=$(ticks)
  sleep "$1"
  t1=$(ticks)
  echo $(((t1 - t0) * 100 / ($(getconf CLK_TCK) * $1)))
}
sleep 2
# Nothing new is drawn: tmux keeps the pane's screen, and it stays as it was.
"${seen[@]}" capture-pane -p -e -t tour >"$VG_TMP/unseen-1"
sleep 3
"${seen[@]}" capture-pane -p -e -t tour >"$VG_TMP/unseen-2"
cmp -s "$VG_TMP/unseen-1" "$VG_TMP/unseen-2" || vg_fail "the saver draws while no client is attached"
vg_note "no client attached: $(share_over 5) % of a core over 5 s"
[ "$(share_over 5)" -le 3 ] || vg_fail "the saver computes while no client is attached ($(share_over 5) % of a core)"
# A client attaches: the tour goes on.
"${outer[@]}" new-session -d -s view -x 100 -y 30 "env -u TMUX -u TMUX_PANE ${seen[*]} attach -t tour" ||
  vg_fail "cannot attach"
vg_wait_for 20 eval '[ "$(art)" -gt 200 ]' || vg_fail "no tour once a client attached: $(pane)"
busy=$(share_over 3)
vg_note "a client attached: $busy % of a core"
[ "$busy" -ge 10 ] || vg_fail "the saver does not compute while seen ($busy % of a core)"
"${outer[@]}" kill-server
vg_wait_for 10 eval '[ "$("${seen[@]}" display-message -p -t tour "#{session_attached}")" = 0 ]' ||
  vg_fail "the client did not go"
sleep 2
# Unseen, a key still ends it.
"${seen[@]}" send-keys -t tour q
vg_wait_for 10 test -s "$VG_TMP/seen-status" || vg_fail "a key did not end the saver while nobody saw it"
[ "$(cat "$VG_TMP/seen-status")" = "status 0" ] || vg_fail "$(cat "$VG_TMP/seen-status") after a key while unseen"
echo "PASS"
