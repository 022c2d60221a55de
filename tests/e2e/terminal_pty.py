#!/usr/bin/env python3
"""The saver in a pseudo-terminal, ended every way a terminal session can end.

Each case starts the real binary on a fresh pty (no display), waits for its first picture,
ends it, and checks the exit status, that the terminal's settings are exactly as before
(tcgetattr, what `stty -a` shows), from the bytes it wrote that every mode it set is reset
and the alternate screen is left, and that nothing the terminal sent is left for the shell.
Also: every signal, a reader too slow to take the restore at once, answers that come late,
10 MB of a string that never ends, and absurd window sizes. Usage: terminal_pty.py SAVER [CASE...]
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
    def __init__(self, extra_env=None, answer=True, size=(30, 100, 800, 600), answer_delay=0.0, pixel_answer=None,
                 attributes=b"\x1b[?62;22c", more_answers=None):
        self.master, self.slave = pty.openpty()
        self.resize(size)
        self.before = termios.tcgetattr(self.slave)
        self.out = b""
        self.answer = answer
        self.answered = 0
        self.answer_delay = answer_delay
        self.pixel_answer = pixel_answer
        self.pixel_answered = 0
        self.attributes = attributes
        self.more_answers = more_answers or {}  # query: answer, for queries beyond these
        self.more_answered = {}
        self.due = []  # (time, bytes) answers held back to play a slow link
        self.reading = True
        self.pid = os.fork()
        if self.pid == 0:
            try:
                # As a shell starts a program: Python ignores these, and exec would keep that.
                for sig in (signal.SIGPIPE, signal.SIGXFSZ):
                    signal.signal(sig, signal.SIG_DFL)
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
            self.send_due()
            if self.master < 0 or not self.reading:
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
            self.due.append((time.time() + self.answer_delay, self.attributes))
            self.answered += 1
        for query, answer in self.more_answers.items():
            while self.more_answered.get(query, 0) < self.out.count(query):
                os.write(self.master, answer)
                self.more_answered[query] = self.more_answered.get(query, 0) + 1
        if self.pixel_answer is not None:
            while self.pixel_answered < self.out.count(b"\x1b[14t"):
                os.write(self.master, self.pixel_answer)
                self.pixel_answered += 1
        self.send_due()

    def send_due(self):
        now = time.time()
        while self.due and self.due[0][0] <= now and self.master >= 0:
            os.write(self.master, self.due.pop(0)[1])

    def left_for_the_shell(self):
        # Bytes waiting on the terminal's input once the saver is gone: the shell would read them.
        # Read without the line discipline's canonical mode, which would count whole lines only.
        saved = termios.tcgetattr(self.slave)
        raw = termios.tcgetattr(self.slave)
        raw[3] &= ~termios.ICANON
        raw[6][termios.VMIN] = 0
        raw[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        try:
            return os.read(self.slave, 65536)
        except OSError:
            return b""
        finally:
            termios.tcsetattr(self.slave, termios.TCSANOW, saved)

    def peak_memory_kb(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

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
    run.pump(0.1)
    left = run.left_for_the_shell()
    if left:
        raise Fail("the shell would read what the terminal sent: %r" % left[:80])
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
    # No control sequence is cut short, except a frame's, which the restore cancels (CAN).
    cut = re.search(rb"\x1b\[[\x30-\x3f]*[\x20-\x2f]*(?=[^\x20-\x7e\x18])", run.out)
    if cut:
        raise Fail("a control sequence is cut short: %r" % run.out[cut.start():cut.end() + 12])


def exit_code(run):
    if os.WIFEXITED(run.status):
        return "exit %d" % os.WEXITSTATUS(run.status)
    return "signal %s" % signal_name(os.WTERMSIG(run.status))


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


# Signals the saver does not end on: KILL and STOP cannot be caught, 32 and 33 are the C
# library's own, PIPE is ignored (a closed terminal shows on read), and these do not end a
# process by default (a resize, a child, the stop and continue signals).
NOT_ENDING = {signal.SIGKILL, signal.SIGSTOP, 32, 33, signal.SIGPIPE, signal.SIGCHLD, signal.SIGCONT,
              signal.SIGURG, signal.SIGWINCH, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU}
# These ask the saver to end: it ends its ordinary way, with status 0.
CLOSE_REQUESTS = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT}


def signal_name(n):
    try:
        return signal.Signals(n).name
    except ValueError:
        return "signal %d" % n


def case_every_signal():
    failed = []
    for n in range(1, 65):
        if n in NOT_ENDING:
            continue
        expected = "exit 0" if n in CLOSE_REQUESTS else "signal %s" % signal_name(n)
        run = Run()
        try:
            run.wait_picture()
            os.kill(run.pid, n)
            run.wait_exit()
            if exit_code(run) != expected:
                raise Fail("%s, not %s" % (exit_code(run), expected))
            check_given_back(run)
        except Fail as e:
            failed.append("%s: %s" % (signal_name(n), e))
        finally:
            run.close()
    if failed:
        raise Fail("; ".join(failed))


def case_slow_reader():
    # The terminal takes nothing for a second while the saver ends, then a little at a time:
    # the restore still arrives whole.
    run = Run()
    try:
        run.wait_picture()
        run.reading = False
        os.write(run.master, b"q")
        time.sleep(1.0)
        deadline = time.time() + 20
        while time.time() < deadline and not run.exited():
            r, _, _ = select.select([run.master], [], [], 0.05)
            if r:
                try:
                    run.out += os.read(run.master, 97)
                except OSError:
                    break
                run.reply()
            time.sleep(0.005)
        run.reading = True
        run.wait_exit()
        if exit_code(run) != "exit 0":
            raise Fail(exit_code(run))
        check_given_back(run)
    finally:
        run.close()


def case_late_answers():
    # A slow link: every answer arrives 0.6 s after its question. None may reach the shell.
    run = Run(answer_delay=0.6)
    try:
        run.wait_picture()
        os.write(run.master, b"q")
        run.wait_exit(10)
        if exit_code(run) != "exit 0":
            raise Fail(exit_code(run))
        # What was still on its way arrives now.
        deadline = time.time() + 3
        while run.due and time.time() < deadline:
            time.sleep(0.05)
            run.send_due()
        check_given_back(run)
    finally:
        run.close()


def case_endless_string():
    # 10 MB of an OSC string that never ends, then a pause and a key: the saver ends within a
    # second of the key, its memory grown by a few MB at most. (Where the flood pauses, what
    # follows is input again, which may end the saver before the key: any input ends it.)
    run = Run()
    try:
        run.wait_picture()
        base = peak = run.peak_memory_kb()
        flood = b"\x1b]52;c;" + b"QUJD" * (10 * 1024 * 1024 // 4)
        sent = 0
        os.set_blocking(run.master, False)
        deadline = time.time() + 60
        while sent < len(flood) and not run.exited():
            if time.time() > deadline:
                raise Fail("the saver took only %d bytes of the flood in 60 s" % sent)
            try:
                sent += os.write(run.master, flood[sent:sent + 65536])
            except BlockingIOError:
                pass
            peak = max(peak, run.peak_memory_kb())
            run.pump(0.001)
        os.set_blocking(run.master, True)
        if not run.exited():
            run.pump(0.3)
            peak = max(peak, run.peak_memory_kb())
            key = time.time()
            os.write(run.master, b"q")
            run.wait_exit()
            took = time.time() - key
            if took > 1.0:
                raise Fail("took %.2f s to end after the key" % took)
        if exit_code(run) != "exit 0":
            raise Fail(exit_code(run))
        if peak - base > 8 * 1024:
            raise Fail("memory grew by %d kB during the flood" % (peak - base))
        check_given_back(run)
    finally:
        run.close()


def case_huge_pixels(size, pixel_answer=None):
    # The window claims to be absurdly large: the saver runs at a capped size and ends on a key.
    def run_case():
        run = Run(size=size, pixel_answer=pixel_answer)
        try:
            run.wait_picture()
            peak = run.peak_memory_kb()
            os.write(run.master, b"q")
            run.wait_exit()
            if exit_code(run) != "exit 0":
                raise Fail(exit_code(run))
            if peak > 400 * 1024:
                raise Fail("used %d MB" % (peak // 1024))
            check_given_back(run)
        finally:
            run.close()
    return run_case


def case_sixel_limit(answers, size, expected_size, expected_cell):
    # A terminal with sixels (its attributes list 4) that takes images only up to a size: the
    # picture is the largest that fits, at its place in the middle.
    def run_case():
        run = Run(size=size, attributes=b"\x1b[?62;4;22c", more_answers=answers)
        try:
            deadline = time.time() + 20
            while b'"1;1;' not in run.out and time.time() < deadline and not run.exited():
                run.pump(0.1)
            run.pump(0.5)
            m = re.search(rb"\x1b\[(\d+);(\d+)H\x1bP[0-9;]*q\"1;1;(\d+);(\d+)", run.out)
            if not m:
                raise Fail("no sixel image: %r" % run.out[-200:])
            got = (int(m.group(3)), int(m.group(4)))
            at = (int(m.group(2)) - 1, int(m.group(1)) - 1)
            if got != expected_size or at != expected_cell:
                raise Fail("a %dx%d image at cell %s, not %dx%d at %s" % (got + (at,) + expected_size + (expected_cell,)))
            os.write(run.master, b"q")
            run.wait_exit()
            if exit_code(run) != "exit 0":
                raise Fail(exit_code(run))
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
    "every-signal": case_every_signal,
    "slow-reader": case_slow_reader,
    "late-answers": case_late_answers,
    "endless-string": case_endless_string,
    "pixels-65535": case_huge_pixels((30, 100, 65535, 65535)),
    "pixels-answer-huge": case_huge_pixels((30, 100, 0, 0), b"\x1b[4;100000;100000t"),
    "cells-65535": case_huge_pixels((65535, 65535, 0, 0)),
    # 100 x 30 cells of 8 x 20 pixels; the terminal takes 400 x 300: 50 x 15 cells from (25, 7).
    "sixel-limit": case_sixel_limit({b"\x1b[?2;1S": b"\x1b[?2;0;400;300S"}, (30, 100, 800, 600), (400, 300), (25, 7)),
    # It says nothing of a limit: at most 1000 x 1000, so 1000 x 660 of a 1600 x 1056 window.
    "sixel-default-limit": case_sixel_limit({}, (48, 160, 1600, 1056), (1000, 660), (30, 9)),
    # A limit above the window: the whole window.
    "sixel-no-limit-needed": case_sixel_limit({b"\x1b[?2;1S": b"\x1b[?2;0;4096;4096S"}, (30, 100, 800, 600),
                                              (800, 600), (0, 0)),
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
