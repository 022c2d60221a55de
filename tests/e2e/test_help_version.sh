#!/bin/bash
# --help and --version answer and end with 0 whatever the environment names (no display, a
# daemon's window that does not exist, a display that cannot be reached) and start nothing.
source "$(dirname "$0")/lib.sh"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"

for environment in "" "DISPLAY=:99 WAYLAND_DISPLAY=nowhere" "XSCREENSAVER_WINDOW=0x7777 DISPLAY=:99"; do
  for option in --help -h --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY $environment timeout 10 "$VG_BIN" $option /c \
      >"$VG_TMP/out" 2>"$VG_TMP/err" </dev/null
    status=$?
    [ "$status" = 0 ] || vg_fail "$option with '$environment': status $status: $(cat "$VG_TMP/err")"
    [ ! -s "$VG_TMP/err" ] || vg_fail "$option with '$environment' wrote to standard error: $(cat "$VG_TMP/err")"
    case $option in
      --version) grep -qx "vortiglade [0-9][0-9.]*" "$VG_TMP/out" || vg_fail "--version printed: $(cat "$VG_TMP/out")" ;;
      *) for word in --window --window-id --max-iterations --zoom-factor --status --no-status --frame-seconds; do
           grep -q -- "$word" "$VG_TMP/out" || vg_fail "$option does not list $word"
         done ;;
    esac
  done
done
vg_note "help and version answer without a display"
echo "PASS"
