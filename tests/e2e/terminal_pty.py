#!/usr/bin/env python3
"""The saver in a pseudo-terminal, ended every way a terminal session can end.

Each case starts the real binary on a fresh pty (no display), waits for its first picture,
ends it, and checks the exit status, that the terminal's settings are exactly as before
(tcgetattr, what `stty -a` shows), and from the bytes it wrote that every mode it set is reset
and the alternate screen is left. Usage: terminal_pty.py SAVER [CASE...]
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time

SAVER = sys.argv[1]
ONLY = sys.argv[2:]
ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[?1049l"
# Modes a terminal starts with set; every other private mode the saver touches starts reset.
SET_AT_START = {7, 25}


class Fail(Exception):
    pass


def env_for(extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XSCREENSAVER_WINDOW")}
    # The pty is a terminal of our own: whatever TERM the tests run under (CI has dumb or none).
    env["TERM"] = "xterm-256color"
    env.update(extra)
    return env


class Run:
    def __init__(self, extra_env=None, answer=True, size=(30, 100, 800, 600)):
        self.master, self.slave = pty.openpty()
        self.resize(size)
        self.before = termios.tcgetattr(self.slave)
        self.out = b""
        self.answer = answer
        self.answered = 0
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.close(self.master)
                os.execve(SAVER, [SAVER], env_for(extra_env or {}))
            finally:
                os._exit(127)
        self.status = None

    def resize(self, size):
        rows, cols, xpix, ypix = size
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, xpix, ypix))

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if self.master < 0:
                time.sleep(0.02)
                if self.exited():
                    return
                continue
            r, _, _ = select.select([self.master], [], [], 0.02)
            if r:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                if not data:
                    return
                self.out += data
                if self.answer:
                    self.reply()
            if self.exited():
                return

    def reply(self):
        # Answers as a terminal without images, pixel mouse or window reports would.
        queries = self.out.count(b"\x1b[c")
        while self.answered < queries:
            os.write(self.master, b"\x1b[?62;22c")
            self.answered += 1

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is not None

    def wait_picture(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            self.pump(0.1)
            if self.exited():
                raise Fail("ended before it showed anything: %r" % self.out[-300:])
            after = self.out.split(ENTER, 1)
            if len(after) == 2 and b"\x1b[H" in after[1] and len(after[1]) > 2000:
                return
        raise Fail("no picture within 20 s")

    def wait_exit(self, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.pump(0.05)
            if self.exited():
                self.pump(0.1)
                return
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        raise Fail("did not end within %d s" % seconds)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def check_given_back(run):
    after = termios.tcgetattr(run.slave)
    if after != run.before:
        raise Fail("terminal settings differ after the saver: %r vs %r" % (after, run.before))
    if ENTER not in run.out:
        raise Fail("never entered the alternate screen")
    if run.out.rfind(LEAVE) < run.out.rfind(ENTER):
        raise Fail("the alternate screen was not left")
    state = {}
    for m in re.finditer(rb"\x1b\[\?([0-9;]+)([hl])", run.out):
        for mode in m.group(1).split(b";"):
            state[int(mode)] = m.group(2) == b"h"
    for mode, on in state.items():
        if mode == 1049:
            continue
        if on != (mode in SET_AT_START):
            raise Fail("mode %d left %s" % (mode, "set" if on else "reset"))


def exit_code(run):
    if os.WIFEXITED(run.status):
        return "exit %d" % os.WEXITSTATUS(run.status)
    return "signal %s" % signal.Signals(os.WTERMSIG(run.status)).name


def case_input(name, data, extra=None):
    def run_case():
        run = Run(extra)
        try:
            run.wait_picture()
            os.write(run.master, data)
            run.wait_exit()
            if exit_code(run) != "exit 0":
                raise Fail("%s after %s" % (exit_code(run), name))
            check_given_back(run)
        finally:
            run.close()
    return run_case


def case_signal(sig, expected):
    def run_case():
        run = Run()
        try:
            run.wait_picture()
            os.kill(run.pid, sig)
            run.wait_exit()
            if exit_code(run) != expected:
                raise Fail("%s after %s, not %s" % (exit_code(run), sig.name, expected))
            check_given_back(run)
        finally:
            run.close()
    return run_case


def case_hangup():
    run = Run()
    try:
        run.wait_picture()
        os.close(run.master)
        run.master = -1
        run.wait_exit()
        if exit_code(run) != "exit 0":
            raise Fail("%s when the terminal closed" % exit_code(run))
    finally:
        run.close()


def case_resize():
    run = Run()
    try:
        run.wait_picture()
        before = len(run.out)
        run.resize((20, 60, 480, 400))
        run.pump(1.5)
        if run.exited():
            raise Fail("ended on a resize: %s" % exit_code(run))
        if len(run.out) <= before:
            raise Fail("drew nothing after the resize")
        os.write(run.master, b"x")
        run.wait_exit()
        if exit_code(run) != "exit 0":
            raise Fail("%s after a key" % exit_code(run))
        check_given_back(run)
    finally:
        run.close()


def case_silent_terminal():
    # Answers no query at all: the saver still starts (after its short wait) and ends on a key.
    run = Run(answer=False)
    try:
        run.wait_picture()
        os.write(run.master, b"q")
        run.wait_exit()
        if exit_code(run) != "exit 0":
            raise Fail(exit_code(run))
        check_given_back(run)
    finally:
        run.close()


def case_refused(extra, stdout_pipe, words):
    def run_case():
        import subprocess
        master, slave = pty.openpty()
        try:
            before = termios.tcgetattr(slave)
            p = subprocess.run([SAVER], stdin=slave, stdout=subprocess.PIPE if stdout_pipe else slave,
                               stderr=subprocess.PIPE, env=env_for(extra), timeout=20)
            err = p.stderr.decode()
            if p.returncode != 1:
                raise Fail("status %d, not 1" % p.returncode)
            if err.count("\n") != 1 or words not in err:
                raise Fail("said %r" % err)
            if termios.tcgetattr(slave) != before:
                raise Fail("the terminal's settings changed")
        finally:
            os.close(master)
            os.close(slave)
    return run_case


CASES = {
    "key": case_input("a key", b"q"),
    "ctrl-c": case_input("Ctrl+C", b"\x03"),
    "escape": case_input("Escape", b"\x1b"),
    "arrow": case_input("an arrow key", b"\x1b[A"),
    "mouse-move": case_input("a mouse move", b"\x1b[<35;12;7M"),
    "mouse-click": case_input("a click", b"\x1b[<0;12;7M\x1b[<0;12;7m"),
    "focus-out": case_input("focus loss", b"\x1b[O"),
    "sigterm": case_signal(signal.SIGTERM, "exit 0"),
    "sigint": case_signal(signal.SIGINT, "exit 0"),
    "sighup": case_signal(signal.SIGHUP, "exit 0"),
    "crash": case_signal(signal.SIGSEGV, "signal SIGSEGV"),
    "abort": case_signal(signal.SIGABRT, "signal SIGABRT"),
    "hangup": case_hangup,
    "resize": case_resize,
    "silent-terminal": case_silent_terminal,
    "stdout-not-a-terminal": case_refused({}, True, "not a terminal"),
    "dumb": case_refused({"TERM": "dumb"}, False, "TERM is dumb"),
}

failed = 0
for name, case in CASES.items():
    if ONLY and name not in ONLY:
        continue
    try:
        case()
        print("ok   %s" % name)
    except Fail as e:
        failed += 1
        print("FAIL %s: %s" % (name, e))
sys.exit(1 if failed else 0)
