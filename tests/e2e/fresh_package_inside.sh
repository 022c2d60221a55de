#!/bin/bash
# Run by fresh_package.sh as root on a clean Debian machine that has never built the program:
# installs the package given as $1 with apt-get, runs the installed saver under the real
# XScreenSaver daemon, removes the package with apt-get and checks that nothing of it is left.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$1
export DEBIAN_FRONTEND=noninteractive

echo "# apt-get install ./$(basename "$deb")"
apt-get update -q >/dev/null
(cd "$(dirname "$deb")" && apt-get install -y -q "./$(basename "$deb")") >/tmp/install.log 2>&1 ||
  { cat /tmp/install.log; echo "FAIL: apt-get could not install the package"; exit 1; }
dpkg-query -W -f='${db:Status-Abbrev}' vortiglade | grep -q '^ii' || { echo "FAIL: the package is not installed"; exit 1; }
dpkg -L vortiglade | sort >/tmp/files
echo "# installed $(wc -l </tmp/files) paths; the dependencies it pulled in:"
grep -o 'Setting up [^ ]*' /tmp/install.log | sed 's/Setting up /#   /' | tr '\n' ' '
echo
for path in /usr/bin/vortiglade /usr/bin/vortiglade-record /usr/libexec/xscreensaver/vortiglade; do
  [ -x "$path" ] || { echo "FAIL: the package installed no program at $path"; exit 1; }
done
# Every library resolves on a machine that only has what the package asked for.
if ldd /usr/bin/vortiglade /usr/bin/vortiglade-record | grep 'not found'; then
  echo "FAIL: the installed programs miss libraries the package does not depend on"
  exit 1
fi
/usr/bin/vortiglade-record --version

# The tools of the end-to-end tests, then the daemon test on the installed files.
. scripts/deps.sh
vg_need_packages xvfb xauth xdotool imagemagick xscreensaver x11-apps x11-utils procps util-linux
echo "# the installed saver under the real XScreenSaver daemon"
VG_INSTALLED_PREFIX=/usr VG_BIN=/usr/bin/vortiglade VG_BUILD_DIR=/nonexistent bash tests/e2e/test_daemon_window.sh

echo "# apt-get remove vortiglade"
apt-get remove -y -q vortiglade >/tmp/remove.log 2>&1 || { cat /tmp/remove.log; echo "FAIL: apt-get remove failed"; exit 1; }
status=$(dpkg-query -W -f='${db:Status-Abbrev}' vortiglade 2>/dev/null || true)
case "$status" in
  ii*) echo "FAIL: the package is still installed"; exit 1 ;;
esac
left=0
while read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder stays only while another package owns it.
    if dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    echo "left behind: the folder $path"
    left=1
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done </tmp/files
[ "$left" = 0 ] || { echo "FAIL: apt-get remove left files of the package"; exit 1; }
echo "# removed: none of its $(wc -l </tmp/files) paths is left"
echo "PASS"
