#!/bin/bash
# The saver in the terminals people use, on Xvfb: xterm (symbols, over a link of 20 kB/s, and
# sixels at 80x24, at an odd 101x30 and at 210x60, past xterm's sixel limit), urxvt, kitty
# (software GL), mlterm, and GNU screen in xterm.
# In each: the picture covers the whole window, the last row too; a key ends it with status 0;
# afterwards the screen shows the lines it showed before, the terminal's settings are as they
# were, and a command typed at the prompt reaches the shell exactly as typed (no answer of the
# terminal's is left in its input). VG_TERMINALS names a subset, e.g. "xterm-sixel-101 urxvt".
source "$(dirname "$0")/lib.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
for tool in Xvfb xterm urxvt kitty mlterm screen python3 xdotool xwd convert compare; do
  command -v "$tool" >/dev/null ||
    vg_fail "missing $tool (packages: xvfb xterm rxvt-unicode kitty mlterm screen python3 xdotool x11-apps imagemagick)"
done
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"

vg_start_x 1400x900
# The splash for a second, then the tour.
printf '[Vortiglade ScreenSaver]\nFrameSeconds=1\n' >"$WINDIR/control.ini"
# kitty needs OpenGL 3.3: Mesa's software renderer gives it on Xvfb.
export LIBGL_ALWAYS_SOFTWARE=1

# The script the terminal runs: lines to come back to, the saver once asked, then a prompt.
inner_script() {
  local run=$1
  cat >"$run/inner.sh" <<SCRIPT
#!/bin/bash
for i in 1 2 3 4 5 6; do echo "line \$i before the saver"; done
python3 -c 'import fcntl, struct, termios; print(*struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >"$run/winsize"
stty -g >"$run/stty.before"
while [ ! -e "$run/go" ]; do sleep 0.05; done
env -u DISPLAY "$VG_BIN" 2>"$run/stderr"
echo \$? >"$run/status.tmp"
stty -g >"$run/stty.after"
mv "$run/status.tmp" "$run/status"
IFS= read -r line
printf '%s' "\$line" >"$run/typed"
exec sleep 600
SCRIPT
  chmod 755 "$run/inner.sh"
}

# The terminals' background: a colour the tour's palette never shows exactly.
BG='#FE01FD'
# Share of an area in the terminal's own background colour.
bg_share() { convert "$1" -fill black +opaque "$BG" -fill white -opaque "$BG" -format '%[fx:mean]' info:; }
crop() { convert "$1" -crop "$2" +repage "$3"; }

# check NAME MODE-WORD TERMINAL-COMMAND...: the command gets the inner script appended.
check() {
  local name=$1 shift_words
  shift
  case " ${VG_TERMINALS:-$name} " in *" $name "*) ;; *) return 0 ;; esac
  local run="$VG_TMP/$name"
  mkdir -p "$run"
  inner_script "$run"
  "$@" "$run/inner.sh" >"$run/terminal.log" 2>&1 &
  local term=$!
  VG_PIDS+=("$term")
  local wid=""
  vg_wait_for 60 eval 'wid=$(xdotool search --onlyvisible --pid '"$term"' | head -n1); [ -n "$wid" ]' ||
    vg_fail "$name: the terminal did not show: $(cat "$run/terminal.log")"
  wid=$(xdotool search --onlyvisible --pid "$term" | head -n1)
  vg_wait_for 30 test -s "$run/stty.before" || vg_fail "$name: the shell in the terminal did not start"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The cells' area, inside the terminal's own border and padding, which nothing can draw on:
  # from the window's size in pixels as the terminal tells it, else the window less 3 pixels.
  local rows cols xpixel ypixel
  read -r rows cols xpixel ypixel <"$run/winsize"
  local textW=$((WIDTH - 6)) textH=$((HEIGHT - 6)) cellH=12
  if [ "$xpixel" -gt 0 ] && [ "$ypixel" -gt 0 ]; then
    textW=$((cols * (xpixel / cols) - 2)) cellH=$((ypixel / rows)) textH=$((rows * (ypixel / rows) - 2))
  fi
  local left=$((X + (WIDTH - textW) / 2)) up=$((Y + (HEIGHT - textH) / 2))
  local area="${textW}x$textH+$left+$up"
  # The lines before the saver, as shown (the top 60 pixels hold the first lines).
  local top="${WIDTH}x60+$X+$Y"
  # Keys go to the window under the pointer (no window manager): rest it there before the saver.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  vg_wait_for 20 eval "vg_shot '$run/before.xwd' && crop '$run/before.xwd' '$top' '$run/before-top.png' &&
    [ \"\$(bg_share '$run/before-top.png')\" != 1 ]" || vg_fail "$name: the terminal shows nothing"
  touch "$run/go"
  # Covered: none of the background is left, in the last text row neither.
  local bottom="${textW}x$((cellH - 2))+$left+$((up + textH - cellH + 2))"
  covered() {
    vg_shot "$run/during.xwd" && crop "$run/during.xwd" "$area" "$run/during.png" &&
      crop "$run/during.xwd" "$bottom" "$run/during-bottom.png" &&
      awk -v s="$(bg_share "$run/during.png")" -v b="$(bg_share "$run/during-bottom.png")" \
        'BEGIN{exit !(s < 0.01 && b < 0.02)}' && [ "$(vg_colours "$run/during.png")" -ge 8 ]
  }
  # The tour's first frame is up after the splash's second.
  sleep 3
  vg_wait_for 40 covered || {
    [ -n "${VG_TERMINAL_SHOTS:-}" ] && cp "$run/during.png" "$VG_TERMINAL_SHOTS/$name-failed.png"
    vg_fail "$name: the saver did not cover the terminal (background share $(bg_share "$run/during.png"), last rows $(bg_share "$run/during-bottom.png"))"
  }
  [ -n "${VG_TERMINAL_SHOTS:-}" ] && cp "$run/during.png" "$VG_TERMINAL_SHOTS/$name.png"
  vg_note "$name: $(vg_colours "$run/during.png") colours on show"
  xdotool key q
  vg_wait_for 20 test -s "$run/status" || vg_fail "$name: a key did not end the saver"
  [ "$(cat "$run/status")" = 0 ] || vg_fail "$name: status $(cat "$run/status") after a key: $(cat "$run/stderr")"
  cmp -s "$run/stty.before" "$run/stty.after" || vg_fail "$name: the terminal's settings changed"
  # What the shell reads next is what is typed, and nothing the terminal answered.
  sleep 0.5
  xdotool type --delay 30 "echo typed as it was"
  xdotool key Return
  vg_wait_for 10 test -e "$run/typed" || vg_fail "$name: the prompt did not take a line"
  [ "$(cat "$run/typed")" = "echo typed as it was" ] || vg_fail "$name: the shell read $(od -c "$run/typed" | head -3)"
  vg_wait_for 10 eval "vg_shot '$run/after.xwd' && crop '$run/after.xwd' '$top' '$run/after-top.png' &&
    [ \"\$(compare -metric AE '$run/before-top.png' '$run/after-top.png' null: 2>&1)\" = 0 ]" ||
    vg_fail "$name: the lines before the saver did not come back ($(compare -metric AE "$run/before-top.png" "$run/after-top.png" null: 2>&1) pixels differ)"
  [ -n "${VG_TERMINAL_SHOTS:-}" ] && convert "$run/after.xwd" -crop "$area" +repage "$VG_TERMINAL_SHOTS/$name-after.png"
  kill "$term" 2>/dev/null
  vg_note "$name: covered, ended by a key, given back as it was"
}

colours=(-bg "$BG" -fg black)
check xterm xterm "${colours[@]}" -geometry 100x30+0+0 -e
check xterm-sixel-80 xterm -ti vt340 "${colours[@]}" -geometry 80x24+0+0 -e
check xterm-sixel-101 xterm -ti vt340 "${colours[@]}" -geometry 101x30+0+0 -e
check xterm-sixel-210 xterm -ti vt340 "${colours[@]}" -geometry 210x60+0+0 -e
# Over a link of 20 kB/s: the terminal's answers still never reach the prompt.
check xterm-slow-link xterm "${colours[@]}" -geometry 80x24+0+0 -e python3 "$(dirname "$0")/terminal_throttle.py" 20000
# Inside GNU screen, in xterm, with the alternate screen it has only when asked.
printf 'altscreen on\n' >"$VG_TMP/screenrc"
check screen xterm "${colours[@]}" -geometry 100x30+0+0 -e screen -q -c "$VG_TMP/screenrc"
check urxvt urxvt "${colours[@]}" -geometry 100x30+0+0 -e
check kitty kitty -o background="$BG" -o foreground=black -o remember_window_size=no \
  -o initial_window_width=800 -o initial_window_height=500 -o confirm_os_window_close=0
check mlterm mlterm -b "$BG" -f black -g 100x30+0+0 -e
echo "PASS"
