#!/bin/bash
# The saver in foot, a Wayland terminal with sixels, filling a headless sway's 1280x720 output
# (a window whose width in pixels is no multiple of four): the picture covers the window, its
# last row too; a key ends the saver with status 0; the lines shown before come back, the
# terminal's settings are as they were and a command typed next reaches the shell as typed.
source "$(dirname "$0")/wayland.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
for tool in sway swaymsg grim wtype jq convert compare foot python3; do
  command -v "$tool" >/dev/null || vg_fail "missing $tool (packages: sway grim wtype jq imagemagick foot python3)"
done
if [ "$(id -u)" -eq 0 ]; then command -v setpriv >/dev/null || vg_fail "missing setpriv (package util-linux)"; fi

vg_start_sway 1280x720
vg_wl_keyboard
printf '[Vortiglade ScreenSaver]\nFrameSeconds=1\n' >"$WINDIR/control.ini"
BG='#FE01FD'
run="$VG_TMP/foot"
mkdir -p "$run"
cat >"$run/inner.sh" <<SCRIPT
#!/bin/bash
for i in 1 2 3 4 5 6; do echo "line \$i before the saver"; done
python3 -c 'import fcntl, struct, termios; print(*struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >"$run/winsize"
stty -g >"$run/stty.before"
while [ ! -e "$run/go" ]; do sleep 0.05; done
env -u WAYLAND_DISPLAY -u DISPLAY "$VG_BIN" 2>"$run/stderr"
echo \$? >"$run/status.tmp"
stty -g >"$run/stty.after"
mv "$run/status.tmp" "$run/status"
IFS= read -r line
printf '%s' "\$line" >"$run/typed"
exec sleep 600
SCRIPT
chmod 755 "$run/inner.sh"

# foot's own configuration: the background colour, no padding.
printf '[colors]\nbackground=%s\nforeground=000000\n[main]\npad=0x0\n' "${BG#\#}" >"$run/foot.ini"
foot -c "$run/foot.ini" "$run/inner.sh" >"$run/foot.log" 2>&1 &
VG_PIDS+=($!)
vg_wait_for 30 test -s "$run/stty.before" || vg_fail "foot did not start: $(cat "$run/foot.log")"

bg_share() { convert "$1" -fill black +opaque "$BG" -fill white -opaque "$BG" -format '%[fx:mean]' info:; }
read -r rows cols xpixel ypixel <"$run/winsize"
[ "$xpixel" -gt 0 ] || vg_fail "foot told no size in pixels ($rows $cols $xpixel $ypixel)"
cellW=$((xpixel / cols)) cellH=$((ypixel / rows))
textW=$((cols * cellW)) textH=$((rows * cellH))
vg_note "foot: $cols x $rows cells of $cellW x $cellH pixels in $xpixel x $ypixel"
top="${textW}x60+0+0"
vg_wait_for 20 eval "vg_wl_shot '$run/before.png' && convert '$run/before.png' -crop '$top' +repage '$run/before-top.png' &&
  [ \"\$(bg_share '$run/before-top.png')\" != 1 ]" || vg_fail "foot shows nothing"

touch "$run/go"
sleep 3
covered() {
  vg_wl_shot "$run/during-full.png" &&
    convert "$run/during-full.png" -crop "${textW}x$textH+0+0" +repage "$run/during.png" &&
    convert "$run/during-full.png" -crop "${textW}x$((cellH - 2))+0+$((textH - cellH + 2))" +repage "$run/bottom.png" &&
    awk -v s="$(bg_share "$run/during.png")" -v b="$(bg_share "$run/bottom.png")" 'BEGIN{exit !(s < 0.01 && b < 0.02)}' &&
    [ "$(vg_colours "$run/during.png")" -ge 8 ]
}
vg_wait_for 40 covered || {
  [ -n "${VG_TERMINAL_SHOTS:-}" ] && cp "$run/during-full.png" "$VG_TERMINAL_SHOTS/foot-failed.png"
  vg_fail "the saver did not cover foot (background share $(bg_share "$run/during.png"), last row $(bg_share "$run/bottom.png"))"
}
[ -n "${VG_TERMINAL_SHOTS:-}" ] && cp "$run/during-full.png" "$VG_TERMINAL_SHOTS/foot.png"
vg_note "foot: $(vg_colours "$run/during.png") colours on show"

wtype q
vg_wait_for 20 test -s "$run/status" || vg_fail "a key did not end the saver in foot"
[ "$(cat "$run/status")" = 0 ] || vg_fail "status $(cat "$run/status") after a key: $(cat "$run/stderr")"
cmp -s "$run/stty.before" "$run/stty.after" || vg_fail "foot's terminal settings changed"
sleep 0.5
wtype "echo typed as it was"
wtype -k Return
vg_wait_for 10 test -e "$run/typed" || vg_fail "the prompt did not take a line"
[ "$(cat "$run/typed")" = "echo typed as it was" ] || vg_fail "the shell read $(od -c "$run/typed" | head -3)"
vg_wait_for 10 eval "vg_wl_shot '$run/after.png' && convert '$run/after.png' -crop '$top' +repage '$run/after-top.png' &&
  [ \"\$(compare -metric AE '$run/before-top.png' '$run/after-top.png' null: 2>&1)\" = 0 ]" ||
  vg_fail "the lines before the saver did not come back in foot"
echo "PASS"
