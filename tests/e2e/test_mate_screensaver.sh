#!/bin/bash
# Under MATE's screen saver: the theme its desktop entry describes, chosen through the daemon's
# settings, tours in the daemon's window on `mate-screensaver-command --activate` and ends with
# status 0 on `--deactivate`.
#
# The daemon runs only programs from its own folders and /usr/libexec/xscreensaver. So the test
# installs the build into a folder of its own and, in a private mount namespace that only the
# daemon's session sees, puts a folder over /usr/libexec/xscreensaver that holds just the saver
# (behind a wrapper that records how it ended). Nothing on the machine changes.
source "$(dirname "$0")/lib.sh"
vg_require_tools mate-screensaver mate-screensaver-command dbus-run-session gsettings gdbus unshare xwininfo cmake

vg_start_x 800x600

prefix="$VG_TMP/prefix"
cmake --install "$VG_BUILD_DIR" --prefix "$prefix" >"$VG_TMP/install.log" 2>&1 ||
  vg_fail "install failed: $(cat "$VG_TMP/install.log")"
entry="$prefix/share/applications/screensavers/vortiglade.desktop"
[ -f "$entry" ] || vg_fail "install left no desktop entry at $entry"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ "$program" = vortiglade ] || vg_fail "the desktop entry runs '$program', not the saver by its name"

[ -d /usr/libexec/xscreensaver ] || vg_fail "no /usr/libexec/xscreensaver to stand in for (package xscreensaver)"
hacks="$VG_TMP/hacks"
out="$VG_TMP/out"
home="$VG_TMP/home"
mkdir -p "$hacks" "$out" "$home/.config" "$home/.cache" "$VG_TMP/run"
chmod 700 "$VG_TMP/run"
vg_status_wrapper "$hacks/vortiglade" "$prefix/libexec/xscreensaver/vortiglade" "$out"

# The session: its own bus, settings kept in the test's home, the installed entry found on the
# data path as a MATE session finds it; no accessibility bus, which would outlive the session.
cat >"$VG_TMP/session.sh" <<SCRIPT
set -e
mount --bind "$hacks" /usr/libexec/xscreensaver
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-vortiglade']"
gsettings set org.mate.screensaver lock-enabled false
gsettings set org.mate.screensaver idle-activation-enabled false
gsettings get org.mate.screensaver themes >"$VG_TMP/themes"
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$VG_TMP/bus"
exec mate-screensaver --no-daemon --debug
SCRIPT
# A mount namespace owned by a user namespace of its own gets every shared mount as a slave, so
# nothing mounted in it can reach the machine's; that needs no root. A chroot allows no user
# namespace, and its "/" is no mount point to make private, so there root runs the session in a
# root of its own on a private /dev, made private itself before anything is bound into it.
namespace=(unshare --user --map-root-user --mount --propagation unchanged)
if ! "${namespace[@]}" true 2>"$VG_TMP/unshare.err"; then
  namespace=(unshare --mount --propagation unchanged sh -c 'r=/dev/shm/vg-root &&
    mount --make-rprivate /dev && mount -t tmpfs vg-root /dev/shm && mkdir "$r" &&
    mount --rbind / "$r" && mount --make-rprivate "$r" && exec chroot "$r" "$@"' sh)
  [ "$(id -u)" = 0 ] && "${namespace[@]}" true 2>>"$VG_TMP/unshare.err" ||
    vg_skip "MATE's screen saver was not run: no private mount namespace can be made here: $(tr '\n' ' ' <"$VG_TMP/unshare.err")"
fi
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$VG_TMP/run" \
  XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CURRENT_DESKTOP=MATE NO_AT_BRIDGE=1 GTK_A11Y=none \
  "${namespace[@]}" dbus-run-session -- sh "$VG_TMP/session.sh" >"$VG_TMP/daemon.log" 2>&1 &
VG_PIDS+=($!)
vg_wait_for 20 test -s "$VG_TMP/bus" || vg_fail "the daemon's session did not start: $(tail -n 20 "$VG_TMP/daemon.log")"
export DBUS_SESSION_BUS_ADDRESS=$(cat "$VG_TMP/bus")
[ "$(cat "$VG_TMP/themes")" = "['screensavers-vortiglade']" ] || vg_fail "the theme setting did not take: $(cat "$VG_TMP/themes")"
# Asked before it has its name, the bus would start a second daemon of its own; so wait for the
# name without asking the daemon anything.
daemon_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.mate.ScreenSaver 2>/dev/null | grep -q true
}
vg_wait_for 20 daemon_up || vg_fail "the daemon did not start: $(tail -n 20 "$VG_TMP/daemon.log")"

mate-screensaver-command --activate >/dev/null || vg_fail "the daemon refused to activate"
vg_wait_for 20 test -s "$out/window" ||
  vg_fail "the daemon did not start the saver: $(grep -i 'job\|theme' "$VG_TMP/daemon.log" | tail -n 10)"
window=$(cat "$out/window")
[ -n "$window" ] || vg_fail "the daemon started the saver without naming its window"
mate-screensaver-command --query | grep -q 'is active' || vg_fail "the daemon is not active"
geometry=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
vg_note "the daemon's window $window is $geometry"
[ "$geometry" = 800x600 ] || vg_fail "the daemon's window is $geometry, not the whole screen"

# The tour is drawn into the daemon's own window.
shot="$VG_TMP/shot.xwd"
deadline=$((SECONDS + 60))
until xwd -id "$window" -silent >"$shot" 2>/dev/null && [ "$(vg_colours "$shot")" -ge 16 ]; do
  [ -e "$out/status" ] && vg_fail "the saver ended early with status $(cat "$out/status"): $(cat "$out/stderr")"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no tour in the daemon's window within 60 s"
  sleep 0.5
done
vg_note "tour seen in the daemon's window: $(vg_colours "$shot") colours"

mate-screensaver-command --deactivate >/dev/null || vg_fail "the daemon refused to deactivate"
vg_wait_for 20 test -s "$out/status" || vg_fail "the saver did not end when the daemon deactivated"
status=$(cat "$out/status")
[ "$status" = 0 ] || vg_fail "the saver ended with status $status: $(cat "$out/stderr")"
[ ! -s "$out/stderr" ] || vg_fail "the saver complained: $(cat "$out/stderr")"
mate-screensaver-command --query | grep -q 'is inactive' || vg_fail "the daemon is still active"
echo "PASS"
