#!/bin/bash
# Configuration mode on a real X server: "/c" shows the settings dialog with its controls; a
# click on "Show status line", a new iteration ceiling typed in and Enter save the settings, and
# a second run left with Esc, after changing controls, leaves control.ini byte for byte as it was.
source "$(dirname "$0")/lib.sh"
vg_require_tools cmp

vg_start_x 800x600
ini="$WINDIR/control.ini"
printf '; other programs keep their sections here\n[Desktop]\nPattern=(None)\n' >"$ini"

# Opens the dialog; sets WIN, X, Y, WIDTH, HEIGHT and the dialog's base units BX, BY.
open_dialog() {
  vg_start_saver /c
  vg_wait_saver_window
  WIN=$(vg_saver_window)
  local name
  name=$(xdotool getwindowname "$WIN")
  [ "$name" = "Vortiglade Screen Saver" ] || vg_fail "the dialog's caption is \"$name\""
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  # The template is 139 x 171 dialog units; a unit is a quarter of the base width, an eighth of
  # the base height.
  BX=$(((WIDTH * 4 + 69) / 139))
  BY=$(((HEIGHT * 8 + 85) / 171))
  [ "$BX" -gt 0 ] && [ "$BY" -gt 0 ] || vg_fail "the dialog is ${WIDTH}x$HEIGHT"
}

# Screen point of a point given in dialog units, rounded as the dialog manager rounds.
sx() { echo $((X + ($1 * BX + 2) / 4)); }
sy() { echo $((Y + ($1 * BY + 4) / 8)); }

# Centre of a control from its template rectangle (x y cx cy in dialog units).
click_control() {
  xdotool mousemove $(($(sx $1) + ($3 * BX + 2) / 8)) $(($(sy $2) + ($4 * BY + 4) / 16)) click 1
}

# The middle of the "Show status line" box (13 pixels, centred in the control's height).
status_box() { echo "$(($(sx 24) + 6)) $(($(sy 120) + (12 * BY + 4) / 16))"; }

shot="$VG_TMP/shot.xwd"
wait_pixel() {  # x y colour what
  local deadline=$((SECONDS + 15))
  until vg_shot "$shot" && [ "$(vg_pixel "$shot" $1 $2)" = "$3" ]; do
    vg_alive "$VG_SAVER" || vg_fail "the saver ended before $4"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$4: $(vg_pixel "$shot" $1 $2) at $1,$2, not $3"
    sleep 0.1
  done
}

# ---- First run: change the settings and confirm with Enter ----------------------------------
open_dialog
vg_note "dialog ${WIDTH}x$HEIGHT at $X,$Y, base units $BX x $BY"
# No owner and no window manager: the template's 34, 25 from the screen's corner.
[ "$X" = $(((34 * BX + 2) / 4)) ] && [ "$Y" = $(((25 * BY + 4) / 8)) ] ||
  vg_fail "the dialog is at $X,$Y, not at its template's position"
wait_pixel $(sx 89) $(sy 86) "#FFFFFF" "the Max Iterations field showed"
wait_pixel $(status_box) "#FFFFFF" "the status box showed unchecked"
for point in "$(($(sx 4))) $(($(sy 165)))" "$(sx 130) $(sy 64)"; do
  [ "$(vg_pixel "$shot" $point)" = "#C0C0C0" ] || vg_fail "no grey dialog face at $point"
done
# The default button's black frame, the group box's etched line.
[ "$(vg_pixel "$shot" $(sx 88) $(($(sy 12) + 10)))" = "#000000" ] || vg_fail "OK has no default frame"
[ "$(vg_colours "$shot")" -ge 4 ] || vg_fail "the dialog shows only $(vg_colours "$shot") colours"
cp "$shot" "$VG_TMP/dialog.xwd"

click_control 24 120 88 12
wait_pixel $(status_box) "#000000" "the status box showed its check mark"
click_control 88 80 23 12
xdotool key End BackSpace BackSpace BackSpace
xdotool type 250
xdotool key Return
vg_wait_exit "$VG_SAVER" 15 || vg_fail "Enter did not close the dialog"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after OK, not 0"

expected=$'; other programs keep their sections here\n[Desktop]\nPattern=(None)\n\n[Vortiglade ScreenSaver]\nShowStatus=1\nFractalType=1 2\nMaxIterations=250\nZoomFactor=2'
[ "$(cat "$ini")" = "$expected" ] || vg_fail "control.ini after OK is:
$(cat "$ini")"
vg_note "OK wrote the settings"

# ---- Second run: change the controls, then leave with Esc ---------------------------------------
cp "$ini" "$VG_TMP/before.ini"
open_dialog
wait_pixel $(status_box) "#000000" "the status box showed checked from the file"
click_control 24 120 88 12
wait_pixel $(status_box) "#FFFFFF" "the status box showed unchecked after a click"
click_control 88 100 23 12
xdotool type 9
xdotool key Escape
vg_wait_exit "$VG_SAVER" 15 || vg_fail "Esc did not close the dialog"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS after Esc, not 0"
cmp -s "$ini" "$VG_TMP/before.ini" || vg_fail "Esc changed control.ini:
$(cat "$ini")"
vg_note "Esc left control.ini as it was"

# ---- The next saver run draws the status line the dialog turned on ---------------------------
vg_start_saver
vg_wait_saver_window
# The line is black text on an opaque white ground at (16, 16); it leads with a blank.
wait_pixel 18 20 "#FFFFFF" "the status line showed"
text=$(convert "$shot" -crop 200x12+16+16 -format %c histogram:info:- | grep -c '#000000')
[ "$text" -ge 1 ] || vg_fail "the status line's ground shows no text"
xdotool key x
vg_wait_exit "$VG_SAVER" 15 || vg_fail "a key did not end the saver"
[ "$VG_STATUS" = 0 ] || vg_fail "exit status $VG_STATUS, not 0"
vg_note "the saver drew the status line"
echo "PASS"
