#!/bin/bash
# Configuration mode on Wayland: "/c" shows the settings dialog as a window of its own size
# (a tiling compositor floats it rather than stretching it over the output), with its grey face
# showing; Escape and the compositor's close leave control.ini as it was, Enter saves, and each
# ends the program with status 0.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools cmp

vg_start_sway 800x600
vg_wl_keyboard
ini="$WINDIR/control.ini"
printf '; other programs keep their sections here\n[Desktop]\nPattern=(None)\n' >"$ini"
cp "$ini" "$VG_TMP/before.ini"
shot="$VG_TMP/shot.png"

# Opens the dialog and checks how it shows; sets X, Y, WIDTH, HEIGHT.
open_dialog() {
  vg_start_saver /c
  vg_wl_wait_window
  local window
  window=$(vg_wl_window)
  [ "$(jq -r .name <<<"$window")" = "Vortiglade Screen Saver" ] || vg_fail "the dialog's window is: $window"
  [ "$(jq -r .type <<<"$window")" = floating_con ] || vg_fail "the dialog is not a window of its own size: $window"
  eval "$(jq -r '.rect | "X=\(.x) Y=\(.y) WIDTH=\(.width) HEIGHT=\(.height)"' <<<"$window")"
  # The template is 139 x 171 dialog units: a little taller than wide, and far from the output's size.
  [ "$HEIGHT" -gt "$WIDTH" ] && [ "$WIDTH" -gt 100 ] && [ "$WIDTH" -lt 400 ] ||
    vg_fail "the dialog is ${WIDTH}x$HEIGHT"
  local deadline=$((SECONDS + 15))
  until vg_wl_shot "$shot" && [ "$(vg_pixel "$shot" $((X + 4)) $((Y + HEIGHT - 4)))" = "#C0C0C0" ]; do
    vg_alive "$VG_SAVER" || vg_fail "the dialog ended before it showed: $(cat "$VG_TMP/saver.err")"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "no grey dialog face at the dialog's corner within 15 s"
    sleep 0.1
  done
  [ "$(vg_pixel "$shot" $((X - 3)) $((Y + HEIGHT / 2)))" = "$VG_WL_DESKTOP" ] ||
    vg_fail "the desktop does not show beside the dialog"
  [ "$(vg_colours "$shot")" -ge 4 ] || vg_fail "the dialog shows only $(vg_colours "$shot") colours"
}

close_cases=(
  "Escape|wtype -k Escape|unchanged"
  "the compositor's close|vg_swaymsg kill|unchanged"
  "Enter|wtype -k Return|saved"
)
for entry in "${close_cases[@]}"; do
  IFS='|' read -r name action outcome <<<"$entry"
  open_dialog
  vg_note "dialog ${WIDTH}x$HEIGHT at $X,$Y"
  eval "$action" >/dev/null || vg_fail "$name: could not be given"
  vg_wait_exit "$VG_SAVER" 15 || vg_fail "$name did not close the dialog"
  [ "$VG_STATUS" = 0 ] || vg_fail "$name: exit status $VG_STATUS, not 0"
  if [ "$outcome" = unchanged ]; then
    cmp -s "$ini" "$VG_TMP/before.ini" || vg_fail "$name changed control.ini:
$(cat "$ini")"
  else
    grep -qx '\[Vortiglade ScreenSaver\]' "$ini" && grep -q '^MaxIterations=' "$ini" &&
      grep -qx 'Pattern=(None)' "$ini" || vg_fail "$name did not save the settings beside the others:
$(cat "$ini")"
  fi
  vg_note "$name closes it, control.ini $outcome"
done
echo "PASS"
