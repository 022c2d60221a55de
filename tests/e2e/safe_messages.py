#!/usr/bin/env python3
"""Text from outside reaches a terminal only made safe.

Runs the saver and the recorder on a fresh pty with escape sequences in what their messages
quote (VG_TERMINAL, DISPLAY, VG_KERNEL, the program's name, a folder's name) and checks that
the pty received none of those bytes raw: no ESC, BEL or other control byte but the line breaks,
no C1 control; and that the escaped form is there, so the message was said at all.
Usage: safe_messages.py SAVER RECORDER WORKDIR
"""
import os
import pty
import select
import sys
import time

SAVER, RECORDER, WORK = sys.argv[1:4]
EVIL = b"\x1b]0;owned\x07\x1b[2J\x9b31m\xc2\x9b1m\r"
EVIL_SHOWN = b"\\x1b]0;owned\\x07\\x1b[2J\\x9b31m\\xc2\\x9b1m\\x0d"


def run(argv, env, seconds=60):
    """The bytes the program wrote on its terminal, and its exit status."""
    master, slave = pty.openpty()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            os.execve(argv[0], [a for a in argv[1:]], env)
        finally:
            os._exit(127)
    os.close(slave)
    out = b""
    deadline = time.time() + seconds
    status = None
    while time.time() < deadline:
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b""
            if data:
                out += data
                continue
        done, st = os.waitpid(pid, os.WNOHANG)
        if done:
            status = st
            break
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        raise SystemExit(f"FAIL: {argv[1]} did not end within {seconds} s; it wrote {out!r}")
    # What is still buffered in the pty after the exit.
    while True:
        r, _, _ = select.select([master], [], [], 0.05)
        if not r:
            break
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    os.close(master)
    return out, os.waitstatus_to_exitcode(status)


def check(what, out, status, want_status, shown):
    if status != want_status:
        raise SystemExit(f"FAIL: {what}: exit status {status}, not {want_status}; it wrote {out!r}")
    # The pty turns a line break into CR LF on the way out. A lone byte that is not UTF-8
    # decodes to U+DC80..U+DCFF here.
    text = out.replace(b"\r\n", b"\n")
    for i, ch in enumerate(text.decode("utf-8", errors="surrogateescape")):
        c = ord(ch)
        if (c < 0x20 and c != 0x0A) or c == 0x7F or 0x80 <= c < 0xA0 or 0xDC80 <= c < 0xDCA0:
            raise SystemExit(f"FAIL: {what}: control U+{c:04X} raw at character {i}: {out!r}")
    if shown not in text:
        raise SystemExit(f"FAIL: {what}: the escaped text is not in what it wrote: {out!r}")
    print(f"# {what}: status {status}, {len(out)} bytes, none raw")


base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW")}
base["TERM"] = "xterm-256color"
base["WINDIR"] = WORK
evil = os.fsdecode(EVIL)

out, status = run([SAVER, SAVER], dict(base, VG_TERMINAL=evil))
check("VG_TERMINAL", out, status, 1, b"VG_TERMINAL=" + EVIL_SHOWN)

out, status = run([SAVER, SAVER], dict(base, DISPLAY=":" + evil, VG_TERMINAL=evil))
check("DISPLAY", out, status, 1, b'"' + b":" + EVIL_SHOWN + b'"')

out, status = run([SAVER, b"vortiglade" + EVIL], dict(base, VG_TERMINAL=evil))
check("the program's name", out, status, 1, b"vortiglade" + EVIL_SHOWN + b": ")

folder = os.path.join(WORK, os.fsdecode(b"frames" + EVIL))
out, status = run([RECORDER, RECORDER, "--size", "32x24", "--time", "1", "--frames", "1", "--out", folder],
                  dict(base, VG_KERNEL=evil))
check("VG_KERNEL and the recorder's folder", out, status, 0, b"VG_KERNEL=" + EVIL_SHOWN)
if b"frames" + EVIL_SHOWN not in out:
    raise SystemExit(f"FAIL: the recorder's progress line does not name its folder: {out!r}")

out, status = run([RECORDER, RECORDER, "--size", evil, "--time", "1", "--frames", "1", "--out", WORK], base)
check("a bad argument of the recorder", out, status, 2, b"'" + EVIL_SHOWN + b"'")
print("PASS")
