# Helpers for the end-to-end tests on Wayland: a private headless sway, a keyboard and a pointer
# on its seat, screenshots, and the saver's window as sway sees it. Builds on lib.sh (the
# saver started and watched, pixels of screenshots, clean-up on every way out).
#
# Source it, then: vg_wl_require_tools, vg_start_sway 800x600, vg_wl_keyboard, vg_wl_pointer ...
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

VG_VPOINTER="$VG_BUILD_DIR/tests/e2e/vg_vpointer"
# sway refuses to run as root; the tests run as root on CI, so sway then runs under a user id
# of its own that nothing else on the machine uses.
VG_SWAY_UID=${VG_SWAY_UID:-47111}
VG_POINTER_DONE=0
# The desktop's colour: one the saver's palette does not have.
VG_WL_DESKTOP="#123457"

vg_wl_require_tools() {
  [ "${VG_HAVE_SDL:-1}" = 1 ] || vg_skip "this build has no desktop driver"
  [ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
  [ -x "$VG_VPOINTER" ] || vg_fail "no virtual pointer at $VG_VPOINTER"
  local tool missing=""
  for tool in sway swaymsg grim wtype jq convert "$@"; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  [ -z "$missing" ] || vg_fail "missing tools:$missing (packages: sway grim wtype jq imagemagick swayidle)"
  if [ "$(id -u)" -eq 0 ]; then command -v setpriv >/dev/null || vg_fail "missing setpriv (package util-linux)"; fi
  # sway and grim keep their buffers in POSIX shared memory, /dev/shm. Root gives sway one of its
  # own where needed (vg_start_sway); a user who cannot write there (a chroot that binds the
  # host's /dev without it) runs the whole test in a user and mount namespace with a /dev/shm of
  # its own, and where no such namespace can be had the test cannot run.
  if [ "$(id -u)" -ne 0 ] && ! test -w /dev/shm; then
    # (Root in the namespace to mount, then a namespace inside it where we are ourselves again.)
    if [ -z "${VG_WL_OWN_SHM:-}" ] && [ -d /dev/shm ] && unshare --map-root-user --mount true 2>/dev/null; then
      rm -rf "$VG_TMP"
      VG_WL_OWN_SHM=1 exec unshare --map-root-user --mount --propagation private \
        sh -c 'mount -t tmpfs -o mode=1777 vg-shm /dev/shm &&
          exec unshare --user --map-user="$0" --map-group="$1" bash "$2"' "$(id -u)" "$(id -g)" "$0"
    fi
    vg_skip "/dev/shm is not writable for this user and no user namespace can give it one of its own; sway and grim need shared memory"
  fi
}

vg_swaymsg() { swaymsg -s "$SWAYSOCK" "$@"; }

# A headless sway with one output of the given size, no input devices and no X server;
# WAYLAND_DISPLAY and SWAYSOCK point at it, DISPLAY is unset. Further sizes are further
# outputs (HEADLESS-2 ...), each to the right of the one before, top edges aligned.
vg_start_sway() {
  local size=$1
  VG_W=${size%x*}
  VG_H=${size#*x}
  local run="$VG_TMP/run"
  mkdir -p "$run"
  chmod 711 "$VG_TMP"
  local n=0 left=0 more=""
  for size in "$@"; do
    n=$((n + 1))
    more+="output HEADLESS-$n resolution $size position $left 0 bg $VG_WL_DESKTOP solid_color"$'\n'
    left=$((left + ${size%x*}))
  done
  cat >"$run/sway.conf" <<EOF
${more}default_border none
default_floating_border none
focus_follows_mouse no
exec touch '$run/ready'
EOF
  local as=() shm=()
  if [ "$(id -u)" -eq 0 ]; then
    chown "$VG_SWAY_UID:$VG_SWAY_UID" "$run"
    as=(setpriv --reuid="$VG_SWAY_UID" --regid="$VG_SWAY_UID" --clear-groups)
    # sway's output buffers are shared memory files in /dev/shm. Where that is not the usual
    # tmpfs every user may write (a bare chroot binds the host's /dev without it), sway gets
    # one of its own, in a mount namespace of its own so nothing else sees it.
    if ! "${as[@]}" sh -c 'test -w /dev/shm'; then
      # (A chroot's root is no mount point, so only /dev is made private, and nothing is
      # mounted unless that worked.)
      shm=(unshare --mount --propagation unchanged
        sh -c 'mount --make-rprivate /dev && mount -t tmpfs -o mode=1777 vg-shm /dev/shm && exec "$@"' sh)
    fi
  fi
  chmod 700 "$run"
  chmod 644 "$run/sway.conf"
  env -i PATH="$PATH" HOME="$run" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=$n WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${shm[@]}" "${as[@]}" sway -c "$run/sway.conf" >"$VG_TMP/sway.log" 2>&1 &
  VG_PIDS+=($!)
  vg_wait_for 30 test -e "$run/ready" || vg_fail "sway did not start: $(tail -n 20 "$VG_TMP/sway.log")"
  unset DISPLAY
  export XDG_RUNTIME_DIR="$run"
  export WAYLAND_DISPLAY
  WAYLAND_DISPLAY=$(cd "$run" && ls wayland-[0-9]* 2>/dev/null | grep -v lock | head -n1)
  SWAYSOCK=$(ls "$run"/sway-ipc.*.sock 2>/dev/null | head -n1)
  export SWAYSOCK
  [ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] || vg_fail "sway made no sockets in $run"
  vg_wait_for 10 vg_swaymsg -t get_outputs || vg_fail "cannot reach sway over $SWAYSOCK"
}

# A keyboard on the seat, as a session has one before any saver starts: a virtual keyboard
# that waits an hour before it would type nothing.
vg_wl_keyboard() {
  wtype -s 3600000 >"$VG_TMP/keyboard.log" 2>&1 &
  VG_PIDS+=($!)
  VG_KEYBOARD=$!
  vg_wait_for 10 vg_seat_has keyboard || vg_fail "the keyboard did not reach the seat"
}

# Whether the seat has a device of the type (keyboard, pointer).
vg_seat_has() {
  vg_swaymsg -t get_inputs | jq -e --arg t "$1" 'any(.[]; .type == $t)' >/dev/null
}

# The pointer device, driven through a pipe; vg_pointer sends one command and waits until the
# compositor has taken it in, vg_wl_unplug_pointer takes the device away again.
VG_POINTERS=0
vg_wl_pointer() {
  VG_POINTERS=$((VG_POINTERS + 1))
  VG_POINTER_DONE=0
  local io="$VG_TMP/pointer$VG_POINTERS"
  mkfifo "$io.in"
  "$VG_VPOINTER" <"$io.in" >"$io.out" 2>"$io.err" &
  VG_PIDS+=($!)
  VG_POINTER_PID=$!
  exec 7>"$io.in"
  vg_wait_for 10 grep -qx ready "$io.out" || vg_fail "the pointer did not start: $(cat "$io.err")"
  vg_wait_for 10 vg_seat_has pointer || vg_fail "the pointer did not reach the seat"
}

vg_wl_unplug_pointer() {
  echo unplug >&7
  exec 7>&-
  vg_wait_exit "$VG_POINTER_PID" 10 || vg_fail "the pointer did not end with its input"
  vg_wait_for 10 eval '! vg_seat_has pointer' || vg_fail "the pointer did not leave the seat"
}

vg_pointer() {
  VG_POINTER_DONE=$((VG_POINTER_DONE + 1))
  echo "$*" >&7
  vg_wait_for 10 grep -qx "done $VG_POINTER_DONE" "$VG_TMP/pointer$VG_POINTERS.out" ||
    vg_fail "the pointer did not do \"$*\": $(cat "$VG_TMP/pointer$VG_POINTERS.err")"
}

# sway's record of the saver's window (JSON), empty until it is mapped.
vg_wl_window() {
  vg_swaymsg -t get_tree | jq -c --argjson pid "$VG_SAVER" '[.. | objects | select(.pid? == $pid)] | first // empty'
}

vg_wl_wait_window() {
  local deadline=$((SECONDS + ${1:-20}))
  until [ -n "$(vg_wl_window)" ]; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended before its window showed"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "the saver's window did not show"
    sleep 0.1
  done
}

vg_wl_shot() { grim "$1" || vg_fail "cannot take a screenshot"; }

# Waits until the saver has been up for a second with the pointer resting: whatever it is told
# as its window appears must not end it.
vg_wl_settled() {
  sleep 1
  vg_alive "$VG_SAVER" || vg_fail "$1: the saver ended by itself (status $(wait "$VG_SAVER"; echo $?))"
}
