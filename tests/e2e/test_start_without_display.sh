#!/bin/bash
# Without a usable display the saver explains in one line what is missing and ends with status
# 1: no crash, no hang, no window; and so does the run command asked for the settings dialog.
source "$(dirname "$0")/lib.sh"
vg_require_tools

vg_start_x 640x480
live=$DISPLAY
# A display number with no server behind it.
dead=""
for n in $(seq 900 999); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then dead=":$n"; break; fi
done
[ -n "$dead" ] || vg_fail "no free display number for the dead display"

# Environment | words the explanation must contain
cases=(
  "-u DISPLAY|record a tour"
  "DISPLAY=$dead|cannot open the X display"
  "DISPLAY=$live SDL_VIDEODRIVER=offscreen|cannot open"
  "DISPLAY=$live XSCREENSAVER_WINDOW=banana|not a window id"
  "DISPLAY=$live XSCREENSAVER_WINDOW=-12|not a window id"
  "DISPLAY=$live XSCREENSAVER_WINDOW=0x3ffffffe|does not exist"
  "DISPLAY=$dead XSCREENSAVER_WINDOW=0x400001|cannot open the X display"
)
for entry in "${cases[@]}"; do
  setting=${entry%%|*}
  expected=${entry#*|}
  # shellcheck disable=SC2086  # the setting is words for env
  timeout 30 env -u DISPLAY $setting "$VG_BIN" >"$VG_TMP/out" 2>"$VG_TMP/err"
  status=$?
  [ "$status" = 1 ] || vg_fail "$setting: status $status, not 1; said: $(cat "$VG_TMP/err")"
  [ "$(wc -l <"$VG_TMP/err")" = 1 ] || vg_fail "$setting: not one line: $(cat "$VG_TMP/err")"
  grep -q "$expected" "$VG_TMP/err" || vg_fail "$setting: \"$(cat "$VG_TMP/err")\" does not say \"$expected\""
  vg_note "$setting: $(cat "$VG_TMP/err")"
done
# The README's run command asked for the dialog says why it cannot show it and where the
# settings are, as the program answers, and records no tour in its place. It is given this
# build's saver rather than building its own; with no terminal either (standard input is not
# one here), no driver can start.
for switch in /c -c; do
  timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY VG_RUN_PROGRAM="$VG_BIN" "${VG_SOURCE_DIR:?}/scripts/run.sh" "$switch" \
    </dev/null >"$VG_TMP/out" 2>"$VG_TMP/err"
  status=$?
  [ "$status" = 1 ] || vg_fail "run.sh $switch: status $status, not 1; said: $(cat "$VG_TMP/out" "$VG_TMP/err")"
  [ ! -s "$VG_TMP/out" ] && [ "$(wc -l <"$VG_TMP/err")" = 1 ] || vg_fail "run.sh $switch: not one line: $(cat "$VG_TMP/out" "$VG_TMP/err")"
  grep -q "settings dialog needs a graphical display" "$VG_TMP/err" && grep -qF "$WINDIR/control.ini" "$VG_TMP/err" ||
    vg_fail "run.sh $switch: \"$(cat "$VG_TMP/err")\" does not say why, nor where the settings are"
  vg_note "run.sh $switch: $(cat "$VG_TMP/err")"
done
# The program's answer follows the same rule as its own profile files.
for setting in "WINDIR=/w/x" "XDG_CONFIG_HOME=/x" "HOME=/h"; do
  # shellcheck disable=SC2086  # the setting is a word for env
  folder=$(env -u WINDIR -u XDG_CONFIG_HOME HOME=/nowhere $setting VG_SETTINGS_FOLDER=1 "$VG_BIN")
  case $setting in
    WINDIR=*) wanted=/w/x ;;
    XDG_CONFIG_HOME=*) wanted=/x/vortiglade ;;
    HOME=*) wanted=/h/.config/vortiglade ;;
  esac
  [ "$folder" = "$wanted" ] || vg_fail "$setting: the settings folder is \"$folder\", not $wanted"
done
[ -z "$(DISPLAY=$live xdotool search --onlyvisible --classname vortiglade 2>/dev/null)" ] || vg_fail "a window was left on the display"
echo "PASS"
