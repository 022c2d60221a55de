#!/bin/bash
# The settings dialog run as a user of its own, with control.ini a link: another user's link
# planted in a shared sticky folder (as WINDIR=/tmp would be) is refused, the file it points at
# untouched and nothing made beside either; the user's own link into a dotfiles folder is saved
# through, and stays a link. Two user ids through setpriv: an unused one and nobody.
source "$(dirname "$0")/lib.sh"
vg_require_tools xwininfo
[ "$(id -u)" = 0 ] || vg_skip "needs root to run the dialog as two other users"
command -v setpriv >/dev/null || vg_fail "missing tool: setpriv (util-linux)"

user=""
for id in $(seq 61500 61999); do
  if ! getent passwd "$id" >/dev/null && ! getent group "$id" >/dev/null; then user=$id; break; fi
done
[ -n "$user" ] || vg_fail "no unused user id"
other=65534
as() { local id=$1; shift; setpriv --reuid="$id" --regid="$id" --clear-groups "$@"; }

vg_start_x 800x600
chmod 755 "$VG_TMP"
# The saver as any user can run it.
mkdir "$VG_TMP/bin"
cp "$VG_BIN" "$VG_TMP/bin/vortiglade"
chmod 755 "$VG_TMP/bin" "$VG_TMP/bin/vortiglade"
home="$VG_TMP/home"
shared="$VG_TMP/shared"
mkdir -p "$home/dotfiles" "$shared"
printf '# the user'"'"'s own file\n' >"$home/.bashrc"
chmod 600 "$home/.bashrc"
chown -R "$user:$user" "$home"
chmod 1777 "$shared"

dialog() {
  setpriv --reuid="$user" --regid="$user" --clear-groups env HOME="$home" WINDIR="$1" DISPLAY="$DISPLAY" \
    "$VG_TMP/bin/vortiglade" /c \
    >"$VG_TMP/saver.out" 2>"$VG_TMP/saver.err" &
  VG_SAVER=$!
  VG_PIDS+=("$VG_SAVER")
}
listing() { find "$1" -mindepth 1 -printf '%P %y %U %m\n' | sort; }

# Another user's link in the shared folder, pointing at the user's .bashrc.
as "$other" ln -s "$home/.bashrc" "$shared/control.ini"
before_home=$(listing "$home")
before_shared=$(listing "$shared")
dialog "$shared"
vg_dialog_press_ok "$VG_SAVER"
deadline=$((SECONDS + 20))
until [ -n "$(vg_message_box vortiglade)" ]; do
  vg_alive "$VG_SAVER" || vg_fail "the dialog ended instead of reporting the refused save: $(cat "$VG_TMP/saver.err")"
  [ "$SECONDS" -lt "$deadline" ] || vg_fail "no message box within 20 s"
  sleep 0.1
done
[ "$(cat "$home/.bashrc")" = "# the user's own file" ] || vg_fail "the planted link was written through: $(cat "$home/.bashrc")"
[ "$(listing "$home")" = "$before_home" ] || vg_fail "something was made beside the link's target: $(listing "$home")"
[ "$(listing "$shared")" = "$before_shared" ] || vg_fail "something was made beside the link: $(listing "$shared")"
vg_alive "$VG_SAVER" || vg_fail "the dialog closed after the refused save"
kill -KILL "$VG_SAVER"
wait "$VG_SAVER" 2>/dev/null
vg_note "planted link refused"

# The user's own link, in the user's own folder, into the dotfiles folder: OK saves through it.
config="$home/.config/vortiglade"
as "$user" mkdir -p "$config"
as "$user" ln -s ../../dotfiles/vortiglade.ini "$config/control.ini"
dialog "$config"
vg_dialog_press_ok "$VG_SAVER"
vg_wait_exit "$VG_SAVER" 20 || vg_fail "the dialog did not close after OK: $(cat "$VG_TMP/saver.err")"
[ "$VG_STATUS" = 0 ] || vg_fail "the dialog ended with status $VG_STATUS: $(cat "$VG_TMP/saver.err")"
[ -L "$config/control.ini" ] || vg_fail "the link was replaced"
grep -q '^\[Vortiglade ScreenSaver\]' "$home/dotfiles/vortiglade.ini" || vg_fail "nothing saved through the link"
[ "$(stat -c %U "$home/dotfiles/vortiglade.ini")" = "$user" ] || [ "$(stat -c %u "$home/dotfiles/vortiglade.ini")" = "$user" ] ||
  vg_fail "the saved file is not the user's"
[ -e "$home/dotfiles/.vortiglade.ini.lock" ] || vg_fail "the lock is not beside the file written"
[ "$(ls -A "$config")" = "control.ini" ] || vg_fail "something was made beside the link: $(ls -A "$config")"
vg_note "own link saved through: $(tr '\n' ' ' <"$home/dotfiles/vortiglade.ini")"
echo "PASS"
