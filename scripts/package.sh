#!/usr/bin/env bash
# Builds the Debian package: build-deb/vortiglade_VERSION_ARCH.deb, from a release build made
# with Debian's hardening flags, its library dependencies worked out from the binaries, then
# checked with lintian. Install it, as root, with: apt-get install ./build-deb/vortiglade_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
vg_need_packages $VG_BUILD_PACKAGES $VG_PACKAGE_PACKAGES

# Debian's own compiler and linker flags (stack protector, fortified calls, read-only
# relocations); none of them changes how numbers are rounded.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# A folder of its own: the package holds only what the install rules name, never the tests.
rm -f build-deb/vortiglade_*.deb
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVG_TESTS=OFF -DVG_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls build-deb/vortiglade_*.deb)

# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --info "$deb"
echo "Built $deb"
echo "Install it, as root, with: apt-get install ./$deb"
