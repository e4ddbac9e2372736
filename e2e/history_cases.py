#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The learner's history with the real binary: what is in its place (a FIFO,
a device, a directory), keys whose lesson record holds what a spreadsheet
would take for a formula or a CSV break, fifty scores at once, and a history
of copies and drills drawn by --progress and weighed by --focus weak.

Usage: history_cases.py PATH_TO_SORVANE
"""

import csv
import io
import os
import subprocess
import sys
import time

from case_table import CaseFolder, expect, run_cases

BINARY = sys.argv[1]
FORMULA_SIGNS = ("=", "+", "-", "@", "\t", "\r")
HEADER = "time,kind,lesson,speed,farnsworth,unit,seed,focus,sent,errors,distance,accuracy,characters\n"


class Case(CaseFolder):
    def __init__(self, folder):
        super().__init__(folder, b"KMRSU")
        self.data = self.path("data")
        self.history = os.path.join(self.data, "sorvane", "history.csv")
        os.makedirs(os.path.dirname(self.history))
        self.env = dict(os.environ, XDG_DATA_HOME=self.data, XDG_CONFIG_HOME=self.config,
                        QT_QPA_PLATFORM="offscreen")

    def run(self, *arguments, timeout=20):
        started = time.monotonic()
        result = subprocess.run([BINARY, *arguments], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, timeout=timeout)
        result.seconds = time.monotonic() - started
        return result

    def rows(self):
        with open(self.history, newline="") as f:
            return list(csv.reader(f))


def special_files_are_refused_at_once(c):
    """A FIFO nobody writes to would hang a read for ever; a device or a
    directory is no history either. Each is refused within a second, the
    score still printed."""
    places = [("FIFO", os.mkfifo, "is a FIFO"), ("directory", os.mkdir, "is a directory")]
    if os.geteuid() == 0:  # making a device node takes root
        places.append(("device", lambda p: os.mknod(p, 0o600 | 0o020000, os.makedev(1, 3)), "is a character device"))
    for kind, make, said in places:
        make(c.history)
        score = c.run("--score", c.input, c.input, timeout=5)
        expect(score.returncode == 1 and score.seconds < 1, f"{kind}: --score {score.returncode} {score.seconds:.2f} s")
        expect(b"Accuracy:  100.0 %" in score.stdout, f"{kind}: the score is shown")
        expect(said.encode() in score.stderr, f"{kind}: {score.stderr!r}")
        progress = c.run("--progress", timeout=5)
        expect(progress.returncode == 1 and progress.seconds < 1,
               f"{kind}: --progress {progress.returncode} {progress.seconds:.2f} s")
        expect(said.encode() in progress.stderr, f"{kind}: {progress.stderr!r}")
        os.rmdir(c.history) if kind == "directory" else os.unlink(c.history)


HOSTILE_NOTES = [
    "kind=a,b\"c", "kind==cmd|' /C calc'!A0", "focus=@SUM(A1)", "focus=+K", "focus=-K", "focus==K", "kind=\t=1",
    "focus=K,M", "focus=\"K\"", "kind=koch\rfocus=@x", "focus='=", "kind=words focus=KM,", "lesson=x5 seed=-1",
]


def hostile_lesson_records_keep_the_history_csv(c):
    """Every key is scored; every line then parses as CSV with the header's
    13 fields, no cell starts with a formula's sign, and --progress reads
    every session."""
    for i, note in enumerate(HOSTILE_NOTES):
        key = c.path(f"k{i}.vtt")
        with open(key, "w", newline="") as f:
            f.write(f"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nKMRSU\n\nNOTE Sorvane lesson: {note} lesson=5\n"
                    "a second line\nof the note\n\n")
        result = c.run("--score", key, c.input)
        expect(result.returncode == 0, f"{note!r}: exit {result.returncode}: {result.stderr!r}")
    rows = c.rows()
    expect(len(rows) == len(HOSTILE_NOTES) + 1, f"{len(rows)} rows")
    for row in rows:
        expect(len(row) == 13, f"{len(row)} fields: {row}")
        for cell in row:
            expect(not cell.startswith(FORMULA_SIGNS), f"a formula's sign starts {cell!r}")
    progress = c.run("--progress")
    expect(progress.returncode == 0 and progress.stderr == b"", f"{progress.returncode} {progress.stderr!r}")
    expect(f"Copies:    {len(HOSTILE_NOTES)} sessions".encode() in progress.stdout, progress.stdout.decode())


def fifty_scores_at_once_give_fifty_lines(c):
    processes = [subprocess.Popen([BINARY, "--score", c.input, c.input], env=c.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE) for _ in range(50)]
    for process in processes:
        expect(process.wait(timeout=60) == 0, f"exit {process.returncode}: {process.stderr.read()!r}")
    with open(c.history) as f:
        lines = f.read().split("\n")
    expect(lines[-1] == "", "the file ends with a line end")
    expect(len(lines) - 1 == 51, f"{len(lines) - 1} lines, not the header and 50")
    expect("" not in lines[:-1], "a blank line")


def copies_and_drills_are_kept_apart(c):
    """Copies at lesson 8 around 95 %, then a short drill at lesson 5 that
    went badly: the lesson, the trend and the next step come from the copies;
    the drill has its own lines; every format draws; --focus weak gives the
    same text twice and does not lean on the drill's E."""
    lines = [HEADER]
    for day in range(1, 11):
        lines.append(f"2026-12-{day:02d}T20:00:00Z,koch,8,20,,wpm,{day},,200,10,10,95.0,"
                     f"\"A=25/24 E=25/25 K=25/23 M=25/24 N=25/24 R=25/23 S=25/24 U=25/23\"\n")
    lines.append("2026-12-11T20:00:00Z,drill,5,20,,wpm,,,8,7,7,12.5,\"E=4/0 K=2/1 M=2/0\"\n")
    with open(c.history, "w") as f:
        f.write("".join(lines))
    summary = c.run("--progress").stdout.decode()
    for shown in ("Lesson:    Koch lesson 8, last accuracy 95.0 %", "Trend:     steady", "Next:      move on",
                  "Drills:    1 drill", "Last drill: Koch lesson 5, 12.5 % right of 8 answers"):
        expect(shown in summary, f"{shown!r} in {summary}")
    for name in ("p.svg", "p.png", "p.html"):
        drawn = c.run("--progress", c.path(name))
        expect(drawn.returncode == 0 and os.path.getsize(c.path(name)) > 1000, f"{name}: {drawn.stderr!r}")
    lesson = ["--wav", c.path("o.wav"), "--koch", "8", "--focus", "weak", "--count", "3000", "--seed", "4"]
    first, second = c.run(*lesson).stdout, c.run(*lesson).stdout
    expect(first == second and len(first) > 2000, "the same seed gives the same text")
    counts = {ch: first.count(ch.encode()) for ch in "KMRSUEAN"}
    expect(counts["E"] < counts["K"] and counts["E"] < counts["R"],
           f"E, right in every copy, is drawn less than K and R: {counts}")


def main():
    cases = [special_files_are_refused_at_once, hostile_lesson_records_keep_the_history_csv,
             fifty_scores_at_once_give_fifty_lines, copies_and_drills_are_kept_apart]
    return run_cases(cases, "sorvane-history-", Case)


if __name__ == "__main__":
    sys.exit(main())
