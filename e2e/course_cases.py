# SPDX-License-Identifier: GPL-3.0-or-later
"""A course build stopped part way, by SIGINT to the builder alone and by
Ctrl+C at a terminal (SIGINT to the whole process group), with the real
binary: it exits with 130, every recording left is whole and has both keys,
no temporary file or renderer is left, no playlist or feed is written; the
next build renders only the files that were missing and writes the rest.

Usage: course_cases.py PROGRAM"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

from case_table import CaseFolder, expect, run_cases

PROGRAM = os.path.abspath(sys.argv[1])

COURSE = """[course]
title = Stop and go
base-url = https://example.org/cw
speeds = 20, 25
minutes = 2
[koch 2-5]
"""
FILES = 8  # 4 lessons at 2 speeds
LISTS = ("course.m3u8", "course-20wpm.m3u8", "course-25wpm.m3u8", "feed.xml", "answer-sheets.pdf",
         "answer-keys.pdf", "course.json")


def start_build(case, new_session):
    with open(case.path("course.ini"), "w") as f:
        f.write(COURSE)
    env = dict(os.environ, XDG_CONFIG_HOME=case.config)
    return subprocess.Popen([PROGRAM, "--course", case.path("course.ini"), "--out", case.path("out"), "--jobs", "2"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True,
                            start_new_session=new_session)


def wait_for_first_file(build):
    """Reads the builder's lines until it has rendered one file."""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        line = build.stdout.readline()
        expect(line != "", "the build ended before it rendered a file")
        if line.startswith("rendered "):
            return
    raise AssertionError("no file rendered in two minutes")


def renderers_left(case):
    """Processes still running the course: the builder's renderers."""
    found = subprocess.run(["pgrep", "-f", re.escape(case.path("course.ini"))], stdout=subprocess.PIPE, text=True)
    return found.stdout.split()


def check_stopped(case, build):
    out, err = build.communicate(timeout=60)
    expect(build.returncode == 130, f"exit status {build.returncode}: {err}")
    expect("build again to make the rest" in err, f"no word on the stop: {err!r}")
    expect(not renderers_left(case), "a renderer outlived the build")
    names = sorted(os.listdir(case.path("out")))
    for name in LISTS:
        expect(name not in names, f"{name} written by a stopped build")
    hidden = [n for n in names if n.startswith(".") and n != ".sorvane-course"]
    expect(not hidden, f"temporary files left: {hidden}")
    audio = [n for n in names if n.endswith(".mp3")]
    expect(len(audio) < FILES, f"the stop came too late to test: {names}")
    for name in audio:
        stem = name[:-4]
        expect(stem + ".vtt" in names and stem + ".txt" in names, f"{name} without both keys: {names}")
        if shutil.which("ffmpeg"):
            decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", case.path("out/" + name), "-f", "null", "-"],
                                     stderr=subprocess.PIPE, text=True)
            expect(decoded.returncode == 0 and not decoded.stderr, f"{name} is not whole: {decoded.stderr}")
    return len(audio)


def check_resumed(case, whole):
    env = dict(os.environ, XDG_CONFIG_HOME=case.config)
    result = subprocess.run([PROGRAM, "--course", case.path("course.ini"), "--out", case.path("out"), "--jobs", "2"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True, timeout=300)
    expect(result.returncode == 0, f"the next build failed: {result.stderr}")
    summary = f"{FILES} files: {FILES - whole} to render, {whole} up to date"
    expect(summary in result.stdout, f"not '{summary}': {result.stdout}")
    names = os.listdir(case.path("out"))
    expect(len([n for n in names if n.endswith(".mp3")]) == FILES, f"files missing: {sorted(names)}")
    for name in LISTS:
        expect(name in names, f"no {name} after the build finished")
    return f"{whole} of {FILES} kept"


def sigint_to_the_builder(case):
    build = start_build(case, new_session=False)
    wait_for_first_file(build)
    build.send_signal(signal.SIGINT)
    return check_resumed(case, check_stopped(case, build))


def ctrl_c_at_a_terminal(case):
    """The terminal's Ctrl+C reaches every process of the foreground group."""
    build = start_build(case, new_session=True)
    wait_for_first_file(build)
    os.killpg(build.pid, signal.SIGINT)
    return check_resumed(case, check_stopped(case, build))


if __name__ == "__main__":
    sys.exit(run_cases([sigint_to_the_builder, ctrl_c_at_a_terminal], "sorvane-course-",
                       lambda folder: CaseFolder(folder, b"")))
