#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stops the command-line export at random points in every format and checks
that it never harms the file it replaces: 50 points per format, each stopped
by SIGKILL, SIGINT or a file-size limit (SIGXFSZ) in turn. After each, the
target holds its old bytes or the complete new recording, with its mode, and
nothing else is left in the folder.

Where the tests run as root, the same is tried on a file written in place (its
folder is read-only for the ordinary user who runs the export), stopped by
SIGINT or a file-size limit: SIGKILL cannot be guarded against while the
finished recording is copied over the old bytes.

Usage: export_stress.py PATH_TO_SORVANE   (SEED=n repeats a run)
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time

from case_table import ORDINARY_USER, limited, read

BINARY = sys.argv[1]
POINTS = 50
IS_ROOT = os.geteuid() == 0
SEED = int(os.environ.get("SEED", time.time_ns() % 1_000_000))
RANDOM = random.Random(SEED)
OLD = bytes(RANDOM.randrange(256) for _ in range(300_000))
# Texts that take about half a second to render in each format.
TEXTS = {"wav": 1500, "flac": 400, "ogg": 120, "opus": 120, "mp3": 100}
STOPS = ("SIGKILL", "SIGINT", "SIGXFSZ")


class Target:
    """A folder with a practice text and an old file to export over."""

    def __init__(self, root, extension, in_place):
        self.folder = os.path.join(root, "out")
        os.mkdir(self.folder)
        self.text = os.path.join(root, "lesson.txt")
        with open(self.text, "wb") as f:
            f.write(b"0" * TEXTS[extension])
        self.path = os.path.join(self.folder, "out." + extension)
        self.extension = extension
        self.in_place = in_place
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"))
        if in_place:
            os.chown(root, ORDINARY_USER, ORDINARY_USER)

    def reset(self):
        with open(self.path, "wb") as f:
            f.write(OLD)
        os.chmod(self.path, 0o640)
        if self.in_place:
            os.chown(self.path, ORDINARY_USER, ORDINARY_USER)
            os.chmod(self.folder, 0o555)

    def start(self, limit=None):
        return subprocess.Popen([BINARY, "--export", self.path, "--speed", "30", self.text], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=limited(limit, self.in_place))


def run_once(target, stop, longest, new_length):
    target.reset()
    limit = RANDOM.randrange(new_length) if stop == "SIGXFSZ" else None
    process = target.start(limit)
    if stop != "SIGXFSZ":
        try:
            process.wait(timeout=RANDOM.uniform(0, longest))
        except subprocess.TimeoutExpired:
            process.send_signal(getattr(signal, stop))
    _, err = process.communicate(timeout=120)
    data = read(target.path)
    where = f"{target.extension} {'in place' if target.in_place else 'replaced'} {stop}"
    problems = []
    if data != OLD and len(data) != new_length:
        problems.append(f"neither old nor new: {len(data)} bytes, exit {process.returncode}, {err!r}")
    if os.stat(target.path).st_mode & 0o7777 != 0o640:
        problems.append("mode lost")
    if os.listdir(target.folder) != [os.path.basename(target.path)]:
        problems.append(f"left {os.listdir(target.folder)}")
    if stop == "SIGXFSZ" and (process.returncode != 1 or b"file too large" not in err):
        problems.append(f"limit {limit}: exit {process.returncode}, {err!r}")
    return [f"{where}: {p}" for p in problems]


def stress(extension, in_place):
    with tempfile.TemporaryDirectory(prefix="sorvane-stress-") as root:
        target = Target(root, extension, in_place)
        target.reset()
        started = time.monotonic()
        process = target.start()
        process.communicate(timeout=120)
        longest = time.monotonic() - started
        if process.returncode != 0:
            return [f"{extension}: the export itself fails"]
        new_length = os.path.getsize(target.path)
        stops = [s for s in STOPS if not (in_place and s == "SIGKILL")]
        points = POINTS if not in_place else POINTS // 5
        problems = []
        for point in range(points):
            problems += run_once(target, stops[point % len(stops)], longest, new_length)
        os.chmod(target.folder, 0o755)
        return problems


def main():
    print(f"seed {SEED}")
    failed = 0
    for extension in TEXTS:
        for in_place in (False, True) if IS_ROOT else (False,):
            problems = stress(extension, in_place)
            failed += len(problems)
            label = f"{extension} {'in place' if in_place else 'replaced'}"
            print(("ok   " if not problems else "FAIL ") + label)
            for problem in problems[:5]:
                print("     " + problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
