# Shared by the end-to-end tests of the saver in real terminals (test_terminal_emulators.sh,
# test_terminal_foot.sh): the script the terminal runs, and the share of an area still in the
# terminal's own background. Source it after lib.sh.

# The terminals' background: a colour the tour's palette never shows exactly.
BG='#FE01FD'

# Writes RUN/inner.sh, the script the terminal runs: lines to come back to, the window's size as
# the terminal tells it (RUN/winsize: rows cols xpixel ypixel), the saver once RUN/go exists
# (without the display variables), its status, the settings before and after, then one line
# read at the prompt (RUN/typed).
vg_term_inner_script() {
  local run=$1
  cat >"$run/inner.sh" <<SCRIPT
#!/bin/bash
for i in 1 2 3 4 5 6; do echo "line \$i before the saver"; done
python3 -c 'import fcntl, struct, termios; print(*struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >"$run/winsize"
stty -g >"$run/stty.before"
while [ ! -e "$run/go" ]; do sleep 0.05; done
env -u DISPLAY -u WAYLAND_DISPLAY "$VG_BIN" 2>"$run/stderr"
echo \$? >"$run/status.tmp"
stty -g >"$run/stty.after"
mv "$run/status.tmp" "$run/status"
IFS= read -r line
printf '%s' "\$line" >"$run/typed"
exec sleep 600
SCRIPT
  chmod 755 "$run/inner.sh"
}

# Share of an image's pixels in the background colour.
bg_share() { convert "$1" -fill black +opaque "$BG" -fill white -opaque "$BG" -format '%[fx:mean]' info:; }
