#!/bin/bash
# The line the scripts print for missing Debian packages can be pasted as it stands: with sudo
# in front where sudo exists, and plainly, to be run as root, where it does not (a minimal
# Debian has no sudo).
source "$(dirname "$0")/lib.sh"
as_user=()
if [ "$(id -u)" = 0 ]; then
  # As root the scripts would install instead of printing.
  command -v setpriv >/dev/null || vg_fail "missing tool: setpriv (util-linux)"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 755 "$VG_TMP"
# The script under test goes in our own folder: the source tree's may sit in a folder that the
# user the line is printed for cannot read.
cp "$VG_SOURCE_DIR/scripts/deps.sh" "$VG_TMP/deps.sh"
chmod 644 "$VG_TMP/deps.sh"

# A PATH with only what deps.sh uses, and the same with a sudo.
for kind in plain with-sudo; do
  mkdir -p "$VG_TMP/$kind"
  for tool in bash dpkg-query grep id; do ln -s "$(command -v "$tool")" "$VG_TMP/$kind/$tool"; done
done
printf '#!/bin/sh\nexit 0\n' >"$VG_TMP/with-sudo/sudo"
chmod 755 "$VG_TMP/with-sudo/sudo"

missing=vg-no-such-package
# PATH | the install line expected | words before it
cases=(
  "plain|  apt-get install -y $missing|as root"
  "with-sudo|  sudo apt-get install -y $missing|Install them, then"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r kind line words <<<"$entry"
  "${as_user[@]}" env -i PATH="$VG_TMP/$kind" bash -c ". '$VG_TMP/deps.sh'; vg_need_packages bash $missing" \
    >"$VG_TMP/out" 2>&1
  status=$?
  [ "$status" = 1 ] || vg_fail "$kind: status $status, not 1: $(cat "$VG_TMP/out")"
  grep -qxF -- "$line" "$VG_TMP/out" || vg_fail "$kind: no line '$line' in: $(cat "$VG_TMP/out")"
  grep -qF -- "$words" "$VG_TMP/out" || vg_fail "$kind: no '$words' in: $(cat "$VG_TMP/out")"
done
echo "PASS"
