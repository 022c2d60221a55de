#!/bin/bash
# Every output its own saver on Wayland (a headless sway with two, then three outputs of
# different sizes side by side): each output covered full screen by a saver of its own, the
# splash centred on each, each output's first frame the full view at its size, and 10 s on a
# later frame on each, in one screenshot of them all. A key with the
# focus on the second output ends all with status 0; so does a one-pixel move on the second
# output, the pointer crossing from the first output to the second, and an output taken away.
source "$(dirname "$0")/wayland.sh"
vg_wl_require_tools compare
recorder="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$recorder" ] || vg_fail "no recorder at $recorder"
# A high first ceiling keeps the splash up while the first frame is computed; a longer hold
# keeps each frame up long enough to be looked at under load.
printf '[Vortiglade ScreenSaver]\nMaxIterations=999\nFrameSeconds=4\n' >"$WINDIR/control.ini"

savers() { pgrep -P "$VG_SAVER" 2>/dev/null; }
all_gone() {
  local pid
  for pid in "$@"; do vg_alive "$pid" && return 1; done
  return 0
}
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
full_view() {
  local out="$VG_TMP/full-$1"
  [ -e "$out/frame-0001.png" ] || "$recorder" --size "$1" --time 1 --frames 1 --out "$out" >/dev/null 2>&1 ||
    vg_fail "the recorder cannot make the full view at $1"
  echo "$out/frame-0001.png"
}

# Everything of one configuration stopped: the saver, the devices, sway.
stop_all() {
  local pid
  exec 7>&-
  for pid in "${VG_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${VG_PIDS[@]}"; do vg_wait_exit "$pid" 15 || vg_fail "process $pid did not end"; done
  VG_PIDS=()
  rm -rf "$VG_TMP/run"  # the next sway's sockets and its sign of being ready
}

# Waits until each output has its own full-screen saver window, and the savers show.
wait_windows() {
  local deadline=$((SECONDS + 30)) k pid rect
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "$config: the saver ended before every output had its window"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$config: not every output has a saver window within 30 s: $(vg_swaymsg -t get_tree | jq -c '[.. | objects | select(.pid? != null) | [.pid, .rect, .fullscreen_mode]]')"
    local pids=($(savers)) ok=1
    [ "${#pids[@]}" = "$n" ] || ok=0
    for k in $(seq 0 $((n - 1))); do
      [ "$ok" = 1 ] || break
      rect="{\"x\":${xs[$k]},\"y\":0,\"width\":${ws[$k]},\"height\":${hs[$k]}}"
      vg_swaymsg -t get_tree | jq -e --argjson r "$rect" \
        'any(.. | objects; .pid? != null and .fullscreen_mode == 1 and .rect == $r and .visible == true)' >/dev/null ||
        ok=0
    done
    [ "$ok" = 1 ] && return 0
    sleep 0.2
  done
}

# What input on any output must do: end the saver the test started (status 0) and every
# monitor's saver with it (those listed in $left).
ends_all() {
  vg_wait_exit "$VG_SAVER" 10 || vg_fail "$config: $1 did not end the saver"
  [ "$VG_STATUS" = 0 ] || vg_fail "$config: exit status $VG_STATUS after $1, not 0"
  # shellcheck disable=SC2086
  vg_wait_for 5 all_gone $left || vg_fail "$config: a saver outlived the end"
}

start_and_settle() {
  vg_start_saver
  wait_windows
  vg_wl_settled "$config"
}

configs=("1280x720 1024x768" "1280x720 1024x768 800x600")
for config in "${configs[@]}"; do
  read -ra sizes <<<"$config"
  n=${#sizes[@]}
  xs=() ws=() hs=()
  left=0 lh=0
  for size in "${sizes[@]}"; do
    xs+=("$left")
    ws+=("${size%x*}")
    hs+=("${size#*x}")
    left=$((left + ${size%x*}))
    [ "${size#*x}" -gt "$lh" ] && lh=${size#*x}
  done
  lw=$left
  vg_start_sway "${sizes[@]}"
  vg_wl_keyboard
  vg_wl_pointer
  # sway would move the pointer along with the focus to another output: a move of its own.
  vg_swaymsg mouse_warping none >/dev/null || vg_fail "cannot keep sway from moving the pointer"
  vg_pointer move-to 100 100 "$lw" "$lh"

  # Covered, the splash centred on each output, then the full view at its size. Without worker
  # threads the first frame takes long enough for a screenshot of each output to find the
  # splash on a loaded machine; the pixels are the same.
  VG_THREADS=0 vg_start_saver
  wait_windows
  splash=() first=()
  deadline=$((SECONDS + 90))
  while :; do
    vg_alive "$VG_SAVER" || vg_fail "$config: the saver ended during its tour: $(cat "$VG_TMP/saver.err")"
    [ "$SECONDS" -lt "$deadline" ] || vg_fail "$config: splash on ${splash[*]}, full view on ${first[*]} within 90 s"
    all=1
    for k in $(seq 0 $((n - 1))); do
      [ -n "${first[$k]:-}" ] && continue
      all=0
      w=${ws[$k]} h=${hs[$k]}
      grim -o "HEADLESS-$((k + 1))" "$VG_TMP/o$k.png" || vg_fail "cannot take a screenshot of output $((k + 1))"
      if [ -z "${splash[$k]:-}" ]; then
        [ "$(vg_pixel "$VG_TMP/o$k.png" $((w / 2)) $((h / 2)))" = "#00FFFF" ] || continue
        # The splash's box: its cyan ground, whatever else shows (the pointer, until the saver
        # has hidden it, is in grim's picture).
        read -r bw bh bx by <<<"$(convert "$VG_TMP/o$k.png" -fill black +opaque "#00FFFF" -trim -format '%w %h %X %Y' info: | tr -d +)"
        [ $((2 * bx + bw)) -ge $((w - 1)) ] && [ $((2 * bx + bw)) -le $((w + 1)) ] &&
          [ $((2 * by + bh)) -ge $((h - 1)) ] && [ $((2 * by + bh)) -le $((h + 1)) ] ||
          vg_fail "$config: the splash on output $((k + 1)) (${w}x$h) is at ${bw}x$bh+$bx+$by, not centred on it"
        splash[$k]=1
      elif same_picture "$VG_TMP/o$k.png" "$(full_view "${w}x$h")"; then
        first[$k]=1
      fi
    done
    [ "$all" = 1 ] && break
  done
  vg_note "$config: each output covered, the splash centred on it, then the full view at its size"

  # Left alone, with no screenshot to make the compositor draw again, every output moves on:
  # one picture of the whole layout finds on each a frame after the full view, neither the
  # splash nor the desktop.
  sleep 10
  vg_alive "$VG_SAVER" || vg_fail "$config: the saver ended during its tour: $(cat "$VG_TMP/saver.err")"
  vg_wl_shot "$VG_TMP/layout.png"
  for k in $(seq 0 $((n - 1))); do
    w=${ws[$k]} h=${hs[$k]}
    convert "$VG_TMP/layout.png" -crop "${w}x$h+${xs[$k]}+0" +repage "$VG_TMP/later$k.png"
    what=""
    case "$(vg_pixel "$VG_TMP/later$k.png" $((w / 2)) $((h / 2)))" in
      "#00FFFF") what="the splash" ;;
      "$VG_WL_DESKTOP") what="the desktop" ;;
    esac
    same_picture "$VG_TMP/later$k.png" "$(full_view "${w}x$h")" && what="still the full view"
    [ -z "$what" ] || vg_fail "$config: output $((k + 1)) shows $what 10 s after its first frame"
  done
  vg_note "$config: 10 s on, every output shows a later frame"

  # A key with the focus on the second output. The focus passing from one saver to another is
  # no deactivation: they stay up.
  left=$(savers)
  vg_swaymsg focus output HEADLESS-2 >/dev/null || vg_fail "cannot focus the second output"
  # Longer than the parent waits for a sibling to say it has the focus.
  sleep 4
  vg_alive "$VG_SAVER" || vg_fail "$config: the focus moving to the second output's saver ended the saver"
  wtype a
  ends_all "a key with the focus on the second output"
  vg_note "$config: a key with the focus on the second output ends all"

  # A one-pixel move on the second output.
  vg_pointer move-to $((xs[1] + 100)) 100 "$lw" "$lh"
  start_and_settle
  left=$(savers)
  vg_pointer move 1 0
  ends_all "a one-pixel move on the second output"
  vg_note "$config: a one-pixel move on the second output ends all"

  # The pointer crossing from the first output's saver to the second's.
  vg_pointer move-to $((xs[1] - 1)) 100 "$lw" "$lh"
  start_and_settle
  left=$(savers)
  vg_pointer move 2 0
  ends_all "the pointer crossing to the second output"
  vg_note "$config: the pointer crossing from one output to the next ends all"

  # An output taken away while they run: sway moves its saver onto a remaining output, over the
  # saver there, which takes that for input (the pointer and the focus leave it): all end with
  # status 0, none left behind, nothing crashed.
  vg_pointer move-to 100 100 "$lw" "$lh"
  start_and_settle
  left=$(savers)
  vg_swaymsg output HEADLESS-$n disable >/dev/null || vg_fail "cannot take output $n away"
  ends_all "output $n going away"
  ! grep -qi "segmentation\|abort\|core dumped" "$VG_TMP/saver.err" || vg_fail "$config: $(cat "$VG_TMP/saver.err")"
  vg_note "$config: an output taken away ends the savers cleanly"
  stop_all
done
echo "PASS"
