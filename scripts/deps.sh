# Sourced by run.sh and test.sh: makes sure the Debian packages a step needs are installed.
# As root it installs what is missing with apt-get; otherwise it prints the exact line and stops,
# with sudo in front only where sudo exists (a minimal Debian has none).

# libgl1-mesa-dri: Mesa's software GL, through which SDL shows a window's pixels on Wayland.
# libxss-dev, libxext-dev, libwayland-dev: whether anyone sees the saver (the X server's saver and
# DPMS; outputs' power on Wayland, with wayland-scanner for the protocol). libxrandr-dev,
# libxinerama-dev, wayland-protocols: the monitors, each with a saver of its own.
# libav*: FFmpeg's libraries for the recorder's --video, with the VP9 and H.264 encoders Debian builds in.
VG_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libsdl2-dev libxrandr-dev libxinerama-dev libwayland-dev wayland-protocols libfreetype-dev libfontconfig-dev libpng-dev libchafa-dev zlib1g-dev fonts-dejavu-core libxkbcommon-dev libgl1-mesa-dri libxss-dev libxext-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev"
# For the Debian package (scripts/package.sh): dpkg-shlibdeps, and CPack's check of the binaries.
VG_PACKAGE_PACKAGES="dpkg-dev file lintian"
# Only for scripts/bochs/check-avx512.sh, which runs the AVX-512 kernel on an emulated processor.
VG_BOCHS_PACKAGES="g++ bochs bochs-term bochsbios vgabios isolinux syslinux-common genisoimage util-linux"
# The fuzz targets: clang with its sanitizer and libFuzzer run-times; llvm-14 for readable reports.
VG_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev libfuzzer-14-dev llvm-14"
VG_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool imagemagick xscreensaver x11-apps x11-utils openbox procps util-linux xserver-xephyr x11-xserver-utils libxres-dev sway swayidle grim wtype jq libwayland-dev xterm tmux python3 weston"
# The terminals the terminal driver is tried in (kitty on Mesa's software GL), and a locker for
# the tmux test.
VG_TEST_PACKAGES="$VG_TEST_PACKAGES rxvt-unicode kitty mlterm foot screen vlock"
# The package's check (devscripts: hardening-check), the manual pages' (man-db, mandoc), ffprobe for the videos, and MATE's screen saver with a session bus and its settings store.
VG_TEST_PACKAGES="$VG_TEST_PACKAGES $VG_PACKAGE_PACKAGES desktop-file-utils groff-base devscripts man-db mandoc ffmpeg mate-screensaver dbus-daemon libglib2.0-bin dconf-gsettings-backend dconf-service"

vg_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null || { echo "apt-get update failed" >&2; exit 1; }
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null || {
      echo "apt-get install failed for: ${missing[*]}" >&2
      exit 1
    }
  else
    if command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing. Install them, then run this again:" >&2
      echo "  sudo apt-get install -y ${missing[*]}" >&2
    else
      echo "These Debian packages are missing. Install them as root, then run this again:" >&2
      echo "  apt-get install -y ${missing[*]}" >&2
    fi
    exit 1
  fi
}
