#!/bin/bash
# The Debian package on clean Debian 12 machines (debootstrap chroots), as a new user meets it:
# one machine builds it with the README's command (scripts/package.sh, lintian included); a
# second, with nothing of the build on it, installs it with `apt-get install ./vortiglade_*.deb`,
# which must pull in every library it needs, runs the installed saver under the real
# XScreenSaver daemon on Xvfb and looks for the tour in the daemon's window, removes it with
# `apt-get remove`, and checks that no file of it is left.
#
# It takes several minutes (two fresh systems and their packages), so it is not part of
# scripts/test.sh; run it as root from the project: tests/e2e/fresh_package.sh
# It needs root, debootstrap, a reachable package archive and a machine that allows mounts and
# chroot; where any is missing it says so, says it skipped, and exits 77.
# It builds what is committed (a clone of HEAD), not the working tree.
set -u
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)

skip() {
  echo "SKIP: the clean-machine package check did not run: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || skip "it needs root (debootstrap, mount and chroot)"
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null 2>&1 ||
    skip "debootstrap is not installed and could not be installed"
fi
# The archive this machine installs from.
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || skip "no Debian archive named in this machine's apt sources"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/vg-fresh.XXXXXX")
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
echo "# making a minimal Debian 12 system (debootstrap)"
debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  skip "debootstrap failed: $(tail -n 3 "$work/debootstrap.log")"

# Each machine is a copy of the same clean system, with the host's kernel interfaces.
machine() {
  local name=$1 m
  cp -a "$work/base" "$work/$name"
  cp /etc/resolv.conf "$work/$name/etc/resolv.conf" 2>/dev/null
  for m in proc sys dev dev/pts; do
    mount --bind "/$m" "$work/$name/$m" || skip "this machine does not allow bind mounts"
    mounted+=("$work/$name/$m")
  done
  chroot "$work/$name" /bin/true || skip "this machine does not allow chroot"
  git clone -q "$project" "$work/$name/work/project" || fail "cannot clone $project"
}

# Runs a command as root in a machine, with a new user's environment.
inside() {
  local name=$1
  shift
  chroot "$work/$name" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
    bash -c "cd /work/project && $*"
}

echo "# building the package on a clean machine: ./scripts/package.sh"
machine builder
inside builder ./scripts/package.sh || fail "the README's package command failed on a clean machine"
deb=$(cd "$work/builder/work/project/build-deb" && ls vortiglade_*.deb) || fail "no package was built"
echo "# built $deb after $((SECONDS - started)) s"

echo "# installing, running and removing it on another clean machine"
machine user
cp "$work/builder/work/project/build-deb/$deb" "$work/user/root/"
inside user tests/e2e/fresh_package_inside.sh "/root/$deb" || fail "the installed package failed its check"
echo "# done in $((SECONDS - started)) s"
echo "PASS"
