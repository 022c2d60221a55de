#!/usr/bin/env python3
"""A slow link between a terminal and a program, as over a slow ssh connection.

Runs COMMAND on a pseudo-terminal of its own whose output reaches this terminal at most RATE
bytes a second (input passes at once); the window's size, in cells and pixels, and its changes
are passed on. Usage: terminal_throttle.py RATE COMMAND [ARG...]
"""
import fcntl
import os
import pty
import select
import signal
import sys
import termios
import time
import tty

rate = int(sys.argv[1])
command = sys.argv[2:]


def copy_size(master):
    fcntl.ioctl(master, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8)))


pid, master = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
copy_size(master)
signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))
saved = termios.tcgetattr(0)
tty.setraw(0)
try:
    step = 0.05
    budget = 0.0
    last = time.monotonic()
    while True:
        try:
            ready, _, _ = select.select([0, master], [], [], step)
        except InterruptedError:
            continue
        if 0 in ready:
            data = os.read(0, 4096)
            if data:
                os.write(master, data)
        now = time.monotonic()
        budget = min(budget + (now - last) * rate, rate * step)
        last = now
        if master in ready and budget >= 1:
            try:
                data = os.read(master, int(budget))
            except OSError:
                break  # the program is gone
            if not data:
                break
            budget -= len(data)
            os.write(1, data)
        elif master in ready:
            time.sleep(step)
finally:
    termios.tcsetattr(0, termios.TCSAFLUSH, saved)
os.waitpid(pid, 0)
