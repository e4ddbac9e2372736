# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every command the README and the manual page show, as written, with
the program on PATH as `sorvane` (as `cmake --install` puts it), in a fresh
folder that holds the practice texts the examples name. An export must exit
0 and make the files it names; a window launch must stay open until the
session ends it. The subtitles the README prints for its walk are compared
with what the same command makes with the seed it names.

Usage: documented_examples.py PROGRAM README MANUAL_PAGE_SOURCE"""

import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from case_table import expect

PROGRAM, README, MANUAL = sys.argv[1:4]

# Practice texts the examples read; short, so that the players' real-time
# runs stay short.
TEXTS = {
    "lesson.txt": "CQ CQ DE JA1ABC K\r\n",
    "qso.txt": "JA1ABC DE JH1XYZ GM UR RST 599 NAME TARO QTH TOKYO HW? BK\r\n",
    "kana.txt": "\u3053\u3093\u306b\u3061\u306f\n",
    # What a learner copied, and the key of the lesson it was copied from.
    "copy.txt": "KKKUM UKRM MRKRK KEMRM EKERM KRRUU\n",
    # course.ini is added from the README itself (course_file).
    "lesson5.vtt": "WEBVTT\n\n00:00:01.000 --> 00:00:04.050\nKKKUM\n\n"
                   "00:00:04.883 --> 00:00:07.433\nUKERM\n\n"
                   "NOTE Sorvane lesson: kind=koch lesson=5 speed=20 unit=wpm farnsworth=10 seed=5\n\n",
}
# Saved settings: speed 30, tone 800 Hz, letters, digits and spaces.
SETTINGS = bytes([30, 800 & 0xFF, 800 >> 8, 7])


def course_file(readme):
    """The course file the README shows after "with `course.ini`:", its
    indented lines up to the next paragraph of text."""
    rest = readme.split("with `course.ini`:\n\n", 1)[1]
    lines = []
    for line in rest.split("\n"):
        if line and not line.startswith("    "):
            break
        lines.append(line[4:])
    return "\n".join(lines).strip() + "\n"


def readme_examples(text):
    """Indented blocks that run the program, one command each, with their
    continuation lines joined; the synopses ([OPTION]...) are not commands."""
    commands = []
    for block in re.split(r"\n\s*\n", text):
        lines = block.split("\n")
        if not all(line.startswith("    ") for line in lines if line.strip()):
            continue
        command = " ".join(line.strip().rstrip("\\").strip() for line in lines if line.strip())
        runs_us = command.startswith("sorvane ") or "| sorvane " in command
        if runs_us and "[OPTION]" not in command:
            commands.append(command)
    return commands


def manual_examples(text):
    """The bold lines between .RS and .RE of EXAMPLES, one command a block."""
    section = text.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
    commands = []
    for block in re.findall(r"^\.RS\n(.*?)^\.RE", section, re.S | re.M):
        words = [line[3:] for line in block.split("\n") if line.startswith(".B ")]
        command = " ".join(words).replace("\\-", "-").replace("\\(dq", '"')
        commands.append(command)
    return commands


def is_window_launch(command):
    return not re.search(r"--(export|wav|help|version|voices|score|progress|course)\b|-h\b", command)


def named_outputs(command):
    """The files an export says it makes: OUT (or its chapters) and --key."""
    words = shlex.split(command.split("|")[0])
    names = []
    for i, word in enumerate(words):
        for option in ("--export", "--wav", "--key", "--out"):
            if word == option and i + 1 < len(words):
                names.append(words[i + 1])
            elif word.startswith(option + "="):
                names.append(word.split("=", 1)[1])
    return [name for name in names if name != "-"]


def made(folder, name):
    """OUT, or its chapters OUT-01.ext, ..."""
    stem, extension = os.path.splitext(name)
    return os.path.exists(os.path.join(folder, name)) or os.path.exists(
        os.path.join(folder, f"{stem}-01{extension}"))


class Sandbox:
    def __init__(self, folder):
        self.dir = folder
        bin_dir = os.path.join(folder, ".bin")
        config = os.path.join(folder, ".config")
        os.makedirs(bin_dir)
        os.makedirs(config)
        os.symlink(os.path.abspath(PROGRAM), os.path.join(bin_dir, "sorvane"))
        with open(os.path.join(config, "Sorvane.ini"), "wb") as f:
            f.write(SETTINGS)
        for name, text in TEXTS.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        # The players play through SDL's dummy device; the window opens on
        # Qt's offscreen platform.
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], XDG_CONFIG_HOME=config,
                        XDG_DATA_HOME=os.path.join(folder, ".data"),
                        SDL_AUDIODRIVER="dummy", QT_QPA_PLATFORM="offscreen")

    def run(self, command):
        return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=self.dir, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)

    def launch_window(self, command):
        window = subprocess.Popen(["bash", "-c", "exec " + command], cwd=self.dir, env=self.env,
                                  stderr=subprocess.PIPE)
        time.sleep(2)
        if window.poll() is not None:
            raise AssertionError(f"the window closed by itself: {window.stderr.read()!r}")
        window.send_signal(signal.SIGTERM)
        window.wait(timeout=20)
        expect(window.returncode == 0, f"exit status {window.returncode} after SIGTERM")


def run_example(sandbox, command):
    if is_window_launch(command):
        sandbox.launch_window(command)
        return
    result = sandbox.run(command)
    expect(result.returncode == 0, f"exit status {result.returncode}: {result.stderr.decode()[-600:]}")
    for name in named_outputs(command):
        expect(made(sandbox.dir, name), f"made no {name}")


def shown_subtitles(readme):
    """The lines of the walk's subtitles as the README prints them."""
    block = readme.split("`walk.vtt` starts\n\n", 1)[1].split("\n\n(with", 1)[0]
    return [line[4:] for line in block.split("\n")], re.search(r"\(with `(--seed \d+)`", readme).group(1)


def main():
    with open(README) as f:
        readme = f.read()
    with open(MANUAL) as f:
        manual = f.read()
    # The course its examples build, as the README shows it.
    TEXTS["course.ini"] = course_file(readme)
    examples = [("README", c) for c in readme_examples(readme)] + [("manual", c) for c in manual_examples(manual)]
    expect(len(examples) >= 12, f"only {len(examples)} examples found")
    failed = 0
    walk = None
    for source, command in examples:
        with tempfile.TemporaryDirectory(prefix="sorvane-example-") as folder:
            try:
                run_example(Sandbox(folder), command)
                print(f"ok   {source}: {command}")
            except Exception as error:  # one failure must not hide the others
                failed += 1
                print(f"FAIL {source}: {command}\n     {error}")
        if "walk.vtt" in command and walk is None:
            walk = command

    # The subtitles printed in the README come from its walk with the seed
    # it names.
    shown, seed = shown_subtitles(readme)
    with tempfile.TemporaryDirectory(prefix="sorvane-example-") as folder:
        sandbox = Sandbox(folder)
        result = sandbox.run(f"{walk} {seed}")
        with open(os.path.join(folder, "walk.vtt")) as f:
            lines = f.read().split("\n")[:len(shown)]
        if result.returncode != 0 or lines != shown:
            failed += 1
            print(f"FAIL the README's walk.vtt with {seed}: {lines} is not {shown}")
        else:
            print(f"ok   the README's walk.vtt with {seed}")
    print(f"{len(examples) + 1 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
