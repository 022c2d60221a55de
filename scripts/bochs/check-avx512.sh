#!/usr/bin/env bash
# Runs the AVX-512 kernel and the AVX2 one on Bochs' emulated Skylake-X, count for count against
# the scalar iteration and against each other, for machines whose processor has no AVX-512.
# Takes a few minutes; not part of the test command.
# Usage: scripts/bochs/check-avx512.sh [RANDOM_POINTS]   (default 200000)
#
# Bochs 2.7 gets one thing wrong that matters here: its FMA drops an exact product error that
# lies about 2^-62 below the product (fmsub of 0x1.001fffffffffep-53 and 1 + 2^-51 gives 0,
# not 0x1.fffffffffep-116). The one telling point that depends on such an error therefore
# differs from the scalar iteration on both kernels under Bochs, and on neither on a real
# processor (the AVX2 kernel's tests). So the check passes when the two kernels agree on every
# point and differ from the scalar iteration on the same points.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
vg_need_packages $VG_BOCHS_PACKAGES
random=${1:-200000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-O2 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pie -mno-red-zone -ffp-contract=off
       -fno-stack-protector -fno-asynchronous-unwind-tables -Wall -Wextra -I. -DVG_RANDOM_POINTS="$random")
as --64 scripts/bochs/boot.S -o "$work/boot.o"
g++ "${flags[@]}" -c scripts/bochs/harness.cpp -o "$work/harness.o"
g++ "${flags[@]}" -c engine/kernels/iterate.cpp -o "$work/iterate.o"
g++ "${flags[@]}" -mavx2 -mfma -c engine/kernels/avx2.cpp -o "$work/avx2.o"
g++ "${flags[@]}" -mavx512f -mavx512dq -mfma -c engine/kernels/avx512.cpp -o "$work/avx512.o"
ld -m elf_x86_64 -T scripts/bochs/link.ld -nostdlib -static --no-warn-rwx-segments -z noexecstack \
   "$work"/boot.o "$work"/harness.o "$work"/iterate.o "$work"/avx2.o "$work"/avx512.o -o "$work/harness.elf"
mkdir "$work/iso"
objcopy -O binary "$work/harness.elf" "$work/iso/harness.bin"
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/{ldlinux,mboot,libcom32}.c32 "$work/iso/"
printf 'DEFAULT harness\nPROMPT 0\nLABEL harness\n  KERNEL mboot.c32\n  APPEND harness.bin\n' > "$work/iso/isolinux.cfg"
genisoimage -quiet -o "$work/harness.iso" -b isolinux.bin -c boot.cat -no-emul-boot -boot-load-size 4 \
   -boot-info-table -R -J "$work/iso"

cat > "$work/bochsrc" <<RC
megs: 512
cpu: model=corei7_skylake_x, count=1, ips=200000000
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0-master: type=cdrom, path=$work/harness.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=$work/serial.log
display_library: term
log: $work/bochs.log
clock: sync=none
speaker: enabled=0
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
panic: action=fatal
RC
echo c > "$work/debugger"  # Debian's Bochs starts in its debugger: continue
echo "Running on Bochs (a few minutes)..."
# The terminal display wants a terminal: script gives it one. The harness switches Bochs off
# when it is done; the timeout is the deadline.
TERM=xterm timeout 1800 script -qfc "bochs -q -f $work/bochsrc -rc $work/debugger" /dev/null </dev/null >/dev/null 2>&1 || true
[ -f "$work/serial.log" ] || { echo "Bochs wrote nothing; see its log:" >&2; tail -20 "$work/bochs.log" >&2; exit 1; }
grep -v "; 0 avx512 and 0 avx2" "$work/serial.log" || true
grep -q "^harness: done" "$work/serial.log" || { echo "the harness did not finish" >&2; exit 1; }
summary=$(grep "^harness: [0-9]* points" "$work/serial.log")
[[ $summary =~ ([0-9]+)\ avx512\ and\ ([0-9]+)\ avx2.*\;\ ([0-9]+)\ between ]]
if [ "${BASH_REMATCH[3]}" = 0 ] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
  echo "avx512 agrees with avx2 on every point"
else
  echo "avx512 and avx2 disagree" >&2
  exit 1
fi
