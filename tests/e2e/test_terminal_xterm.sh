#!/bin/bash
# A real terminal on an X server: xterm, with sixel graphics and in its normal mode, runs the
# saver with no display named; the splash or tour covers the terminal, then a key or a one-pixel
# mouse move ends it with status 0, and the terminal shows what it showed before.
source "$(dirname "$0")/lib.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
for tool in Xvfb xterm xdotool xwd convert; do
  command -v "$tool" >/dev/null || vg_fail "missing $tool (packages: xvfb xterm xdotool x11-apps imagemagick)"
done
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"

vg_start_x 800x600
W=604
H=394

# Share of the terminal's area that is the terminal's own white background.
white_share() {
  convert "$1" -crop "${W}x$H+0+0" -fill black +opaque white -format '%[fx:mean]' info:
}

for mode in sixel normal; do
  for ending in key move; do
    run="$VG_TMP/$mode-$ending"
    mkdir -p "$run"
    options=()
    [ "$mode" = sixel ] && options=(-ti vt340)
    xdotool mousemove 300 200
    xterm "${options[@]}" -geometry 100x30+0+0 -bg white -fg black -e sh -c \
      "echo 'the prompt as it was'; while [ ! -e '$run/go' ]; do sleep 0.05; done; \
       env -u DISPLAY '$VG_BIN'; echo \"status \$?\" >'$run/status'; exec sleep 600" \
      >"$run/xterm.log" 2>&1 &
    term=$!
    VG_PIDS+=("$term")
    vg_wait_for 30 xdotool search --onlyvisible --pid "$term" || vg_fail "xterm did not show"
    vg_wait_for 10 eval "vg_shot '$run/before.xwd' && [ \"\$(white_share '$run/before.xwd')\" != 1 ]" ||
      vg_fail "xterm shows nothing"
    touch "$run/go"
    # Covered: almost nothing of the terminal's white is left once the saver draws.
    covered() { vg_shot "$run/during.xwd" && awk -v s="$(white_share "$run/during.xwd")" 'BEGIN{exit !(s < 0.08)}'; }
    vg_wait_for 20 covered || vg_fail "$mode: the saver did not cover the terminal (white share $(white_share "$run/during.xwd"))"
    [ "$(vg_colours "$run/during.xwd")" -ge 2 ] || vg_fail "$mode: nothing drawn"
    if [ "$ending" = key ]; then xdotool key a; else xdotool mousemove_relative 1 0; fi
    vg_wait_for 10 test -s "$run/status" || vg_fail "$mode: a $ending did not end the saver"
    [ "$(cat "$run/status")" = "status 0" ] || vg_fail "$mode: $(cat "$run/status") after a $ending"
    # The first line, as it was before the saver; the tour's colours gone.
    vg_wait_for 10 eval "vg_shot '$run/after.xwd' && [ \"\$(white_share '$run/after.xwd')\" \> 0.9 ]" ||
      vg_fail "$mode: the terminal was not given back (white share $(white_share "$run/after.xwd"))"
    convert "$run/before.xwd" -crop "${W}x16+0+0" "$run/before-top.png"
    convert "$run/after.xwd" -crop "${W}x16+0+0" "$run/after-top.png"
    diff=$(compare -metric AE "$run/before-top.png" "$run/after-top.png" null: 2>&1)
    [ "$diff" = 0 ] || vg_fail "$mode: the first line differs after the saver ($diff pixels)"
    vg_note "$mode: a $ending ends it and the terminal is as it was"
    kill "$term" 2>/dev/null
  done
done
echo "PASS"
