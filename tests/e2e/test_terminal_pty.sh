#!/bin/bash
# The saver in a pseudo-terminal with no display: every way out (keys, mouse, focus, signals, a
# crash, the terminal closing) gives the terminal back exactly as it was; a resize, a terminal
# that answers nothing, standard output that is no terminal and TERM=dumb are handled.
source "$(dirname "$0")/lib.sh"
[ "${VG_HAVE_TERMINAL:-1}" = 1 ] || vg_skip "this build has no terminal driver"
command -v python3 >/dev/null || vg_fail "python3 is missing (package python3)"
[ -x "$VG_BIN" ] || vg_fail "no saver binary at $VG_BIN"
python3 "$(dirname "$0")/terminal_pty.py" "$VG_BIN" || vg_fail "the saver did not give a terminal back"
echo "PASS"
