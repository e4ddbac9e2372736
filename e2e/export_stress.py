#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stops the command-line export at random points in every format and checks
that it never harms the file it replaces: 50 points per format, each stopped
by SIGKILL, SIGINT or a file-size limit (SIGXFSZ) in turn. After each, the
target holds its old bytes or the complete new recording, with its mode, and
nothing else is left in the folder but, after a SIGKILL that lands between
naming the new file and renaming it over the old one, the killed process's
hidden file, which the next export in the folder removes.

Where the tests run as root, the same is tried on a file written in place (its
folder is read-only for the ordinary user who runs the export), stopped by
SIGINT or a file-size limit: SIGKILL cannot be guarded against while the
finished recording is copied over the old bytes.

A set of files is stopped the same way: WAV chapters with their keys over an
older, longer set, and a recording with its key. After each stop the set is
all old or all new, the new set without the old one's extra chapters, and a
complete export at the end leaves the new set alone; but the files of a set
go in by one rename each, moments apart, and a SIGKILL between two renames
(which a busy machine makes likelier) may leave some new and some old, each
file whole: that is counted and said.

Where FUSE and bindfs work (as root), the single file is stressed once more
on a bindfs mount, which takes no O_TMPFILE: a SIGKILL may leave a hidden
temporary file of the killed process, and the next export in the folder
removes it.

Usage: export_stress.py PATH_TO_SORVANE   (SEED=n repeats a run)
"""

import os
import re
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

    def __init__(self, root, extension, in_place, folder=None):
        self.folder = folder or os.path.join(root, "out")
        if folder is None:
            os.mkdir(self.folder)
        self.text = os.path.join(root, "lesson.txt")
        with open(self.text, "wb") as f:
            f.write(b"0" * TEXTS[extension])
        self.path = os.path.join(self.folder, "out." + extension)
        self.extension = extension
        self.in_place = in_place
        self.leftovers = set()
        self.killed_left = 0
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


def stop_at_random(target, stop, longest, length):
    """Starts the export into target afresh and stops it at a random point:
    a file-size limit below length, or the signal stop within longest
    seconds. Returns the process, ended, what it said, and the limit (None
    for a signal)."""
    target.reset()
    limit = RANDOM.randrange(length) if stop == "SIGXFSZ" else None
    process = target.start(limit)
    if stop != "SIGXFSZ":
        try:
            process.wait(timeout=RANDOM.uniform(0, longest))
        except subprocess.TimeoutExpired:
            process.send_signal(getattr(signal, stop))
    _, err = process.communicate(timeout=120)
    return process, err, limit


def run_once(target, stop, longest, new_length):
    process, err, limit = stop_at_random(target, stop, longest, new_length)
    data = read(target.path)
    where = f"{target.extension} {'in place' if target.in_place else 'replaced'} {stop}"
    problems = []
    if data != OLD and len(data) != new_length:
        problems.append(f"neither old nor new: {len(data)} bytes, exit {process.returncode}, {err!r}")
    if os.stat(target.path).st_mode & 0o7777 != 0o640:
        problems.append("mode lost")
    # A kill may leave the killed process's hidden file (always without
    # O_TMPFILE; with it, only between naming the file and the rename), which
    # a later export removes: see finish().
    killed = f".sorvane-{process.pid}-" if stop == "SIGKILL" else None
    left = [n for n in os.listdir(target.folder) if not n.startswith(".sorvane-")]
    if left != [os.path.basename(target.path)]:
        problems.append(f"left {os.listdir(target.folder)}")
    strays = [n for n in os.listdir(target.folder) if n.startswith(".sorvane-")
              and not (killed and n.startswith(killed)) and n not in target.leftovers]
    if strays:
        problems.append(f"left by a process that was not killed: {strays}")
    target.leftovers = {n for n in os.listdir(target.folder) if n.startswith(".sorvane-")}
    target.killed_left += sum(1 for n in target.leftovers if killed and n.startswith(killed))
    if stop == "SIGXFSZ" and (process.returncode != 1 or b"file too large" not in err):
        problems.append(f"limit {limit}: exit {process.returncode}, {err!r}")
    return [f"{where}: {p}" for p in problems]


def finish(target):
    """Runs one complete export: whatever killed ones left must be gone."""
    target.start().communicate(timeout=120)
    if os.listdir(target.folder) != [os.path.basename(target.path)]:
        return [f"a complete export leaves {os.listdir(target.folder)}"]
    return []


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
        return problems + finish(target)


class Bindfs:
    """A bindfs mount of a new folder of root, for as long as the with block
    lasts; path is None where FUSE or bindfs is not there."""

    def __init__(self, root):
        self.source = os.path.join(root, "source")
        self.path = os.path.join(root, "mount")
        os.mkdir(self.source)
        os.mkdir(self.path)
        try:
            mounted = subprocess.run(["bindfs", self.source, self.path], stderr=subprocess.PIPE, timeout=30)
            self.why = mounted.stderr.decode(errors="replace").strip() or f"exit {mounted.returncode}"
            if mounted.returncode != 0:
                self.path = None
        except (OSError, subprocess.TimeoutExpired) as error:
            self.why, self.path = str(error), None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.path:
            subprocess.run(["fusermount3", "-u", self.path], stderr=subprocess.DEVNULL)
            subprocess.run(["umount", "-l", self.path], stderr=subprocess.DEVNULL)


def stress_without_tmpfile():
    """The single WAV file on a bindfs mount: stops as above; once a
    complete export ran there, nothing of the killed ones is left."""
    with tempfile.TemporaryDirectory(prefix="sorvane-stress-") as root:
        with Bindfs(root) as mount:
            if mount.path is None:
                return None, f"skipped: no FUSE mount ({mount.why})"
            target = Target(root, "wav", False, folder=mount.path)
            target.reset()
            started = time.monotonic()
            process = target.start()
            process.communicate(timeout=120)
            longest = time.monotonic() - started
            new_length = os.path.getsize(target.path)
            problems = []
            for point in range(POINTS):
                problems += run_once(target, STOPS[point % len(STOPS)], longest, new_length)
            return problems + finish(target), f"{target.killed_left} left by kills, each removed by a later export"


# --- sets: chapters with keys, a recording with its key -------------------

OLD_CHAPTERS = 9


class SetTarget:
    """A folder with an old set of 9 WAV chapters and their SubRip keys, each
    file distinct, and a practice text whose export makes fewer chapters."""

    def __init__(self, root, chapters):
        self.folder = os.path.join(root, "set")
        os.mkdir(self.folder)
        self.text = os.path.join(root, "lesson.txt")
        with open(self.text, "wb") as f:
            f.write(b"0" * 300)  # 5 chapters of a minute at speed 30
        self.chapters = chapters
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"))
        self.arguments = ["--export", os.path.join(self.folder, "o.wav"), "--key", os.path.join(self.folder, "o.srt"),
                          "--speed", "30"]
        if chapters:
            self.arguments += ["--chapter", "1"]

    def names(self, count):
        if not self.chapters:
            return ["o.srt", "o.wav"]
        return sorted(f"o-{n:02}.{e}" for n in range(1, count + 1) for e in ("wav", "srt"))

    def reset(self):
        # What a killed export left stays for the next one to remove.
        for name in os.listdir(self.folder):
            if not name.startswith(".sorvane-"):
                os.unlink(os.path.join(self.folder, name))
        for name in self.names(OLD_CHAPTERS):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(b"old " + name.encode() + OLD[:1000])

    def state(self, killed=()):
        # A key's lesson file records when it was made: the time differs
        # from run to run, the rest must not. The hidden files of killed
        # exports are left out; finish() sees that they go.
        return {name: re.sub(rb" date=\S+", b"", read(os.path.join(self.folder, name)))
                for name in sorted(os.listdir(self.folder))
                if not any(name.startswith(f".sorvane-{pid}-") for pid in killed)}

    def start(self, limit=None):
        return subprocess.Popen([BINARY, *self.arguments, self.text], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=limited(limit))


def stress_set(chapters):
    with tempfile.TemporaryDirectory(prefix="sorvane-stress-") as root:
        target = SetTarget(root, chapters)
        target.reset()
        old = target.state()
        started = time.monotonic()
        process = target.start()
        _, err = process.communicate(timeout=120)
        longest = time.monotonic() - started
        new = target.state()
        if process.returncode != 0 or (chapters and len(new) >= len(old)):
            return [f"the export itself: exit {process.returncode}, {len(new)} files, {err!r}"], 0
        largest = max(len(data) for data in new.values())
        problems = []
        killed = []
        torn = []
        for point in range(POINTS // 2):
            stop = STOPS[point % len(STOPS)]
            process, err, _ = stop_at_random(target, stop, longest, largest)
            if stop == "SIGKILL":
                killed.append(process.pid)
            state = target.state(killed)
            if state != old and state != new:
                mixed = sorted(n for n in set(state) | set(new) if state.get(n) != new.get(n))
                # The files of a set go in by one rename each, moments apart:
                # SIGKILL between two of them leaves some new and some old,
                # each whole. Any other stop is held off for them.
                whole = all(data in (old.get(n), new.get(n)) for n, data in state.items())
                if stop == "SIGKILL" and whole:
                    torn.append(mixed)
                    continue
                problems.append(f"{stop}: neither the old set nor the new one, exit {process.returncode}: "
                                f"{mixed[:6]} differ from the new set")
            elif stop != "SIGKILL" and (state == new) != (process.returncode == 0):
                # Killed, it may have finished; stopped otherwise, it says which.
                problems.append(f"{stop}: exit {process.returncode} with the {'new' if state == new else 'old'} set")
        target.reset()
        target.start().communicate(timeout=120)
        if target.state() != new:
            problems.append(f"a complete export leaves {sorted(os.listdir(target.folder))}")
        return problems, len(torn)


def report(label, problems):
    print(("ok   " if not problems else "FAIL ") + label)
    for problem in problems[:5]:
        print("     " + problem)
    return len(problems)


def main():
    print(f"seed {SEED}")
    failed = 0
    for extension in TEXTS:
        for in_place in (False, True) if IS_ROOT else (False,):
            label = f"{extension} {'in place' if in_place else 'replaced'}"
            failed += report(label, stress(extension, in_place))
    for label, chapters in (("chapters with keys over a longer set", True), ("a recording with its key", False)):
        problems, torn = stress_set(chapters)
        failed += report(label + (f" ({torn} SIGKILL between the renames: each file whole)" if torn else ""),
                         problems)
    if IS_ROOT:
        problems, note = stress_without_tmpfile()
        if problems is None:
            print(f"ok   wav on a mount without O_TMPFILE ({note})")
        else:
            failed += report(f"wav on a mount without O_TMPFILE ({note})", problems)
    else:
        print("ok   wav on a mount without O_TMPFILE (skipped: mounting needs root)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
