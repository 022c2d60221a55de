#!/bin/bash
# The Debian package made from this build's install rules, as a user receives it: exactly the
# files a user needs and nothing of the build; library dependencies worked out from the
# binaries; no lintian error; hardened programs; and inside it a valid desktop entry, manual pages that render
# without a warning, a licence, and a recorder that answers --help and --version.
source "$(dirname "$0")/lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate groff hardening-check; do
  command -v "$tool" >/dev/null || vg_fail "missing tool: $tool (packages: cmake dpkg-dev lintian desktop-file-utils groff-base devscripts)"
done

cpack --config "$VG_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$VG_TMP/pkg" >"$VG_TMP/cpack.log" 2>&1 ||
  vg_fail "cpack failed: $(cat "$VG_TMP/cpack.log")"
deb=$(ls "$VG_TMP"/pkg/vortiglade_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || vg_fail "cpack made no vortiglade_*.deb: $(cat "$VG_TMP/cpack.log")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vortiglade ] || vg_fail "the package is named '$(field Package)'"

# Every file, and nothing else.
expected="usr/bin/vortiglade
usr/bin/vortiglade-record
usr/libexec/xscreensaver/vortiglade
usr/share/applications/screensavers/vortiglade.desktop
usr/share/doc/vortiglade/README.md
usr/share/doc/vortiglade/changelog.gz
usr/share/doc/vortiglade/copyright
usr/share/man/man1/vortiglade-record.1.gz
usr/share/man/man6/vortiglade.6.gz
usr/share/xscreensaver/config/vortiglade.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || vg_fail "the package's files differ from the list:
$(diff <(echo "$expected") <(echo "$actual"))"

# Libraries from the binaries, each a package name with a version bound; the font by hand.
depends=$(field Depends)
vg_note "Depends: $depends"
for want in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libfreetype6 libfontconfig1 libchafa0 libavcodec59 \
  libavformat59 libswscale6 fonts-dejavu-core; do
  echo ", $depends," | grep -q ", $want[ ,]" || vg_fail "Depends lacks $want: $depends"
done

lintian --fail-on error "$deb" >"$VG_TMP/lintian.log" 2>&1 || vg_fail "lintian reports errors:
$(cat "$VG_TMP/lintian.log")"
vg_note "lintian: $(grep -c '^[EW]:' "$VG_TMP/lintian.log") errors or warnings"

field Description | grep -q "terminal" || vg_fail "the description does not mention the terminal: $(field Description)"

root="$VG_TMP/root"
dpkg-deb -x "$deb" "$root"
# The daemon's module is the saver itself, through a link.
[ "$(readlink "$root/usr/libexec/xscreensaver/vortiglade")" = ../../bin/vortiglade ] ||
  vg_fail "the module in libexec is no link to the saver: $(ls -l "$root/usr/libexec/xscreensaver/vortiglade")"

desktop-file-validate "$root/usr/share/applications/screensavers/vortiglade.desktop" >"$VG_TMP/desktop.log" 2>&1 ||
  vg_fail "the desktop entry is not valid: $(cat "$VG_TMP/desktop.log")"
grep -qx 'Categories=Screensaver;' "$root/usr/share/applications/screensavers/vortiglade.desktop" ||
  vg_fail "the desktop entry is not in the Screensaver category"

for page in man6/vortiglade.6.gz man1/vortiglade-record.1.gz; do
  zcat "$root/usr/share/man/$page" | LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -P -cbou >"$VG_TMP/page.txt" 2>"$VG_TMP/page.err" ||
    vg_fail "groff cannot render $page: $(cat "$VG_TMP/page.err")"
  [ ! -s "$VG_TMP/page.err" ] || vg_fail "groff warns on $page: $(cat "$VG_TMP/page.err")"
  grep -q 'EXIT STATUS' "$VG_TMP/page.txt" || vg_fail "$page has no exit status section"
done

grep -q '^License: Expat' "$root/usr/share/doc/vortiglade/copyright" &&
  grep -q 'Permission is hereby granted, free of charge' "$root/usr/share/doc/vortiglade/copyright" ||
  vg_fail "the copyright file does not carry the licence"

# The installed programs are hardened: position-independent, stack protector, fortified calls,
# read-only relocations bound at start. Control-flow marks survive the link only when the C
# library's own start files carry them too; where they do not (Debian 12), that one is not asked.
skip=()
readelf -n "$(${CXX:-c++} -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' ||
  skip=(--nocfprotection)
for program in usr/bin/vortiglade usr/bin/vortiglade-record usr/libexec/xscreensaver/vortiglade; do
  hardening-check "${skip[@]}" "$root/$program" >"$VG_TMP/hardening.log" 2>&1 ||
    vg_fail "$program is not hardened: $(cat "$VG_TMP/hardening.log")"
done
vg_note "hardening-check ${skip[*]}: clean on the three programs"

recorder="$root/usr/bin/vortiglade-record"
version=$("$recorder" --version) || vg_fail "vortiglade-record --version failed"
[ "$version" = "vortiglade-record $(field Version)" ] ||
  vg_fail "vortiglade-record --version says '$version'; the package is $(field Version)"
help=$("$recorder" --help) || vg_fail "vortiglade-record --help failed"
echo "$help" | head -n1 | grep -q '^usage: vortiglade-record ' || vg_fail "--help starts with '$(echo "$help" | head -n1)'"
for option in --size --time --frames --out --version; do
  echo "$help" | grep -q -- "$option" || vg_fail "--help does not mention $option"
done
echo "PASS"
