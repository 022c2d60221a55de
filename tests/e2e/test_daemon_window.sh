#!/bin/bash
# Installed where the screen-saver daemon looks for its modules, the saver runs under the real
# daemon: activated, it tours in the daemon's window; deactivated (the daemon's SIGTERM), it
# ends with status 0.
source "$(dirname "$0")/lib.sh"
# VG_INSTALLED_PREFIX names where a package put the files (tests/e2e/fresh_package.sh).
prefix=${VG_INSTALLED_PREFIX:-}
vg_require_tools xscreensaver xscreensaver-command $([ -n "$prefix" ] || echo cmake)

vg_start_x 800x600
chmod 755 "$VG_TMP"

if [ -z "$prefix" ]; then
  prefix="$VG_TMP/prefix"
  cmake --install "$VG_BUILD_DIR" --prefix "$prefix" >"$VG_TMP/install.log" 2>&1 ||
    vg_fail "install failed: $(cat "$VG_TMP/install.log")"
fi
hack="$prefix/libexec/xscreensaver/vortiglade"
description="$prefix/share/xscreensaver/config/vortiglade.xml"
for file in "$prefix/bin/vortiglade" "$hack"; do
  [ -x "$file" ] || vg_fail "install left no program at $file"
done
grep -q '<screensaver name="vortiglade"' "$description" || vg_fail "no module description at $description"
if command -v xmllint >/dev/null; then
  xmllint --noout "$description" || vg_fail "the module description is not well-formed XML"
fi

# The daemon runs its module through this, which passes the daemon's signals on and records
# how the saver ended.
out="$VG_TMP/out"
mkdir -p "$out" "$VG_TMP/home"
vg_status_wrapper "$VG_TMP/run-hack" "$hack" "$out"
cat >"$VG_TMP/home/.xscreensaver" <<CONFIG
mode:		one
selected:	0
timeout:	1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
grabDesktopImages:	False
programs:	\\
  "Vortiglade"  $VG_TMP/run-hack  \\n
CONFIG

# The daemon will not run as root.
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || vg_fail "missing tool: setpriv (util-linux)"
  chown -R 65534:65534 "$VG_TMP/home" "$out"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${as_user[@]}" env HOME="$VG_TMP/home" DISPLAY="$DISPLAY" xscreensaver -no-splash >"$VG_TMP/daemon.log" 2>&1 &
VG_PIDS+=($!)
vg_wait_for 20 xscreensaver-command -version || vg_fail "the daemon did not start: $(cat "$VG_TMP/daemon.log")"

xscreensaver-command -activate >/dev/null || vg_fail "the daemon refused to activate"
vg_wait_for 20 pgrep -f "^$hack" || vg_fail "the daemon did not start the saver: $(cat "$VG_TMP/daemon.log")"
saver=$(pgrep -f "^$hack" | head -n1)
vg_note "saver running as process $saver"

shot="$VG_TMP/shot.xwd"
deadline=$((SECONDS + 60))
until vg_shot "$shot" && [ "$(vg_colours "$shot")" -ge 16 ]; do
  [ -e "$out/status" ] && vg_fail "the saver ended early with status $(cat "$out/status"): $(cat "$out/stderr")"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no tour in the daemon's window within 60 s"
  sleep 0.5
done
vg_note "tour seen in the daemon's window: $(vg_colours "$shot") colours"

xscreensaver-command -deactivate >/dev/null || vg_fail "the daemon refused to deactivate"
vg_wait_for 20 test -s "$out/status" || vg_fail "the saver did not end when the daemon deactivated"
status=$(cat "$out/status")
[ "$status" = 0 ] || vg_fail "the saver ended with status $status: $(cat "$out/stderr")"
[ ! -s "$out/stderr" ] || vg_fail "the saver complained: $(cat "$out/stderr")"
vg_alive "$saver" && vg_fail "the saver is still running"
echo "PASS"
