#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real sorvane binary's drill on a pseudo-terminal, stopped by SIGINT,
SIGTERM and SIGHUP once a character has been answered: each ends the process
with 128 + the signal, the terminal's settings as they were before the drill
and nothing in the history. The sound goes to SDL's disk driver.

Usage: drill_cases.py PATH_TO_SORVANE
"""

import os
import select
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from case_table import run_cases  # noqa: E402


class DrillFolder:
    def __init__(self, folder):
        self.dir = folder


def read_until(fd, wanted, timeout=10):
    """What the drill wrote on the terminal up to and with wanted."""
    seen = b""
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError(f"no {wanted!r} on the terminal; it showed {seen!r}")
        seen += os.read(fd, 4096)
    return seen


def stopped_by(number):
    def case(folder):
        master, slave = os.openpty()
        try:
            before = termios.tcgetattr(slave)
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder.dir, "config"),
                       XDG_DATA_HOME=os.path.join(folder.dir, "data"), SORVANE_AUDIO="sdl",
                       SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(folder.dir, "played.raw"))
            drill = subprocess.Popen([BINARY, "--drill", "--koch", "2", "--speed", "20"], stdin=slave,
                                     stdout=slave, stderr=slave, env=env, start_new_session=True)
            try:
                read_until(master, b"Escape ends.")
                os.write(master, b"k")
                read_until(master, b" ms\r")  # the answer's line
                drill.send_signal(number)
                status = drill.wait(timeout=10)
            finally:
                if drill.poll() is None:
                    drill.kill()
                    drill.wait()
            if status != 128 + number:
                raise AssertionError(f"exit status {status}, not {128 + number}")
            if termios.tcgetattr(slave) != before:
                raise AssertionError("the terminal's settings were not put back")
            if os.path.exists(os.path.join(folder.dir, "data", "sorvane", "history.csv")):
                raise AssertionError("the stopped drill was kept in the history")
        finally:
            os.close(master)
            os.close(slave)

    case.__name__ = f"stopped_by_{signal.Signals(number).name}"
    return case


CASES = [stopped_by(signal.SIGINT), stopped_by(signal.SIGTERM), stopped_by(signal.SIGHUP)]


def main():
    global BINARY
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    BINARY = os.path.abspath(sys.argv[1])
    return run_cases(CASES, "sorvane-drill-", DrillFolder)


if __name__ == "__main__":
    sys.exit(main())
