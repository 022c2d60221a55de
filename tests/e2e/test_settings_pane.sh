#!/bin/bash
# The daemon's settings pane: the real xscreensaver-settings reads the module description, takes
# a command line with every option apart into its widgets without a word ("no match" is what it
# says of an argument the description does not offer), and builds the same command line back
# from them. An argument the description lacks is the check's own proof that it can fail.
source "$(dirname "$0")/lib.sh"
vg_require_tools xscreensaver-settings unshare setpriv
[ "$(id -u)" = 0 ] || vg_skip "the description is put where xscreensaver-settings looks in a mount namespace, which needs root"
description="${VG_SOURCE_DIR:?}/resources/vortiglade.xml"

vg_start_x 1024x768
config="$VG_TMP/config"
home="$VG_TMP/home"
mkdir -p "$config" "$home"
cp "$description" "$config/"
chmod -R a+rX "$VG_TMP"
chown 65534:65534 "$home"

# Runs the settings with the given saver command line as the one selected; its diagnostics
# are in $VG_TMP/settings.log once it has built the line back.
settings_with() {
  cat >"$home/.xscreensaver" <<CONFIG
mode:		one
selected:	0
timeout:	1:00:00
lock:		False
splash:		False
programs:	\\
  $1  \\n
CONFIG
  chown 65534:65534 "$home/.xscreensaver"
  : >"$VG_TMP/settings.log"
  unshare --mount sh -c 'mount --bind "$1" /usr/share/xscreensaver/config && shift && exec "$@"' sh "$config" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" DISPLAY="$DISPLAY" \
    xscreensaver-settings --debug >"$VG_TMP/settings.log" 2>&1 &
  local pid=$!
  VG_PIDS+=($pid)
  # The first preview is the line as read; the next is the line built back from the widgets.
  vg_wait_for 30 eval '[ "$(grep -c "scheduling preview" "$VG_TMP/settings.log")" -ge 2 ]' ||
    vg_fail "xscreensaver-settings did not read the description: $(tail -n 20 "$VG_TMP/settings.log")"
  grep -q "reading /usr/share/xscreensaver/config/vortiglade.xml" "$VG_TMP/settings.log" ||
    vg_fail "xscreensaver-settings read no description of ours"
  kill -TERM $(vg_tree "$pid") 2>/dev/null
  wait "$pid" 2>/dev/null
}
built_back() { grep "scheduling preview" "$VG_TMP/settings.log" | sed -n 2p | sed 's/.*scheduling preview "\(.*\)"$/\1/'; }

for line in "vortiglade --root" \
  "vortiglade --root --frame-seconds 10 --zoom-factor 3.5 --max-iterations 500 --status" \
  "vortiglade --root --frame-seconds 0 --zoom-factor 1.1 --max-iterations 6 --no-status" \
  "vortiglade --root --frame-seconds 60 --zoom-factor 10 --max-iterations 999"; do
  settings_with "$line"
  if grep -q "WARNING" "$VG_TMP/settings.log"; then
    vg_fail "xscreensaver-settings does not take \"$line\": $(grep WARNING "$VG_TMP/settings.log")"
  fi
  [ "$(built_back)" = "$line" ] || vg_fail "\"$line\" came back from the widgets as \"$(built_back)\""
  vg_note "taken and built back: $line"
done

# A widget left at its default adds nothing to the line, so the saver's own settings hold.
settings_with "vortiglade --root --frame-seconds 2 --max-iterations 100"
[ "$(built_back)" = "vortiglade --root" ] || vg_fail "the defaults were built back as \"$(built_back)\""

settings_with "vortiglade --root --frame-seconds 10 --bogus 3"
grep -q "no match for --bogus 3" "$VG_TMP/settings.log" || vg_fail "an argument the description lacks went unnoticed"
[ "$(built_back)" = "vortiglade --root --frame-seconds 10" ] || vg_fail "the unknown argument was built back: $(built_back)"
echo "PASS"
