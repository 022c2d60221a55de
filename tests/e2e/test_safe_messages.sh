#!/bin/bash
# Messages that quote text from outside (VG_TERMINAL, DISPLAY, VG_KERNEL, the program's name, a
# folder's name) reach a terminal with its control bytes shown as \xNN, never raw: a pty records
# every byte the saver and the recorder write (safe_messages.py).
source "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || vg_fail "python3 is missing (package python3)"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
python3 "$(dirname "$0")/safe_messages.py" "$VG_BIN" "$VG_BUILD_DIR/tools/vortiglade-record" "$VG_TMP" ||
  vg_fail "a message reached the terminal raw"
echo "PASS"
