# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs every command the README, the manual's pages in docs/ and the manual
page show, as written, with the program on PATH as `sorvane` (as `cmake
--install` puts it), in a fresh folder that holds the practice texts the
examples name. An export must exit 0 and make the files it names; a window
launch must stay open until the session ends it. The commands of a walk
through (the README's first lesson) run in order in one folder, as a learner
types them. The subtitles the manual prints for its walk are compared with
what the same command makes with the seed it names, and every link between
the pages must reach a file and a heading.

Usage: documented_examples.py PROGRAM SOURCE_DIR MANUAL_PAGE_SOURCE
(SOURCE_DIR holds README.md and docs/)"""

import glob
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from case_table import expect

PROGRAM, SOURCE_DIR, MANUAL = sys.argv[1:4]

# Sections whose commands build on each other: they run in one folder, in
# order.
WALKS = ("Your first lesson in five minutes",)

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


def markdown_pages():
    """README.md and each page of docs/, by their paths from SOURCE_DIR."""
    paths = ["README.md"] + sorted(os.path.relpath(p, SOURCE_DIR)
                                   for p in glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
    pages = {}
    for path in paths:
        with open(os.path.join(SOURCE_DIR, path), encoding="utf-8") as f:
            pages[path] = f.read()
    return pages


def text_after(pages, marker):
    """What follows marker on the one page that holds it."""
    holders = [text for text in pages.values() if marker in text]
    expect(len(holders) == 1, f"{marker!r} is on {len(holders)} pages, not one")
    return holders[0].split(marker, 1)[1]


def course_file(pages):
    """The course file the manual shows after "with `course.ini`:", its
    indented lines up to the next paragraph of text."""
    rest = text_after(pages, "with `course.ini`:\n\n")
    lines = []
    for line in rest.split("\n"):
        if line and not line.startswith("    "):
            break
        lines.append(line[4:])
    return "\n".join(lines).strip() + "\n"


def sections(text):
    """(heading, text) of each part of a page, the text before the first
    heading under the heading ""."""
    parts = re.split(r"^#+ (.*)$", text, flags=re.M)
    return [("", parts[0])] + list(zip(parts[1::2], parts[2::2]))


def markdown_examples(text):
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
        for option in ("--export", "--wav", "--key", "--out", "--progress"):
            if word == option and i + 1 < len(words) and not words[i + 1].startswith("-"):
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


def shown_subtitles(pages):
    """The lines of the walk's subtitles as the manual prints them, and the
    seed it names."""
    rest = text_after(pages, "`walk.vtt` starts\n\n")
    block, after = rest.split("\n\n(with", 1)
    return [line[4:] for line in block.split("\n")], re.match(r" `(--seed \d+)`", after).group(1)


def github_anchor(heading):
    """The anchor a heading gets: lower case, no punctuation but '-' and '_',
    spaces as dashes."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def broken_links(pages):
    """Each link or image of a page whose file or heading is not there."""
    anchors = {path: {github_anchor(h) for h, _ in sections(text) if h} for path, text in pages.items()}
    broken = []
    for path, text in pages.items():
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if not os.path.exists(os.path.join(SOURCE_DIR, linked)):
                broken.append(f"{path}: {target}: no file {linked}")
            elif anchor and anchor not in anchors.get(linked, set()):
                broken.append(f"{path}: {target}: no heading #{anchor} in {linked}")
    return broken


def check_links(pages):
    broken = broken_links(pages)
    expect(not broken, "\n     ".join(broken))


def run_in_order(folder, commands):
    """One example, or the commands of a walk in order, in one folder."""
    sandbox = Sandbox(folder)
    for command in commands:
        run_example(sandbox, command)


def collect_examples(pages, manual):
    """(source, commands) pairs: one command alone, or a walk's commands in
    order; and how many commands each source shows."""
    examples, counts = [], {}
    walks_found = set()
    for path, text in pages.items():
        for heading, part in sections(text):
            commands = markdown_examples(part)
            counts[path] = counts.get(path, 0) + len(commands)
            if heading in WALKS:
                expect(len(commands) >= 2, f"the walk {heading!r} shows {len(commands)} commands")
                walks_found.add(heading)
                examples.append((f"{path} (walk)", commands))
            else:
                examples += [(path, [command]) for command in commands]
    for walk in WALKS:
        expect(walk in walks_found, f"no section {walk!r}")
    commands = manual_examples(manual)
    counts["manual page"] = len(commands)
    examples += [("manual page", [command]) for command in commands]
    return examples, counts


def check_walk_subtitles(pages, walk):
    """The subtitles printed in the manual come from its walk with the seed
    it names."""
    shown, seed = shown_subtitles(pages)
    with tempfile.TemporaryDirectory(prefix="sorvane-example-") as folder:
        sandbox = Sandbox(folder)
        result = sandbox.run(f"{walk} {seed}")
        with open(os.path.join(folder, "walk.vtt")) as f:
            lines = f.read().split("\n")[:len(shown)]
        expect(result.returncode == 0 and lines == shown, f"{lines} is not {shown}")


def main():
    pages = markdown_pages()
    with open(MANUAL) as f:
        manual = f.read()
    # The course its examples build, as the manual shows it.
    TEXTS["course.ini"] = course_file(pages)
    examples, counts = collect_examples(pages, manual)
    readme_count = counts["README.md"]
    docs_count = sum(n for path, n in counts.items() if path.startswith("docs/"))
    print(f"examples: README {readme_count}, docs/ {docs_count}, manual page {counts['manual page']}")
    for source in ("README.md", "manual page"):
        expect(counts[source] >= 3, f"only {counts[source]} examples found in {source}")
    expect(docs_count >= 12, f"only {docs_count} examples found in docs/")
    failed = passed = 0
    walk = None
    for source, commands in examples:
        with tempfile.TemporaryDirectory(prefix="sorvane-example-") as folder:
            try:
                run_in_order(folder, commands)
                passed += 1
                print(f"ok   {source}: " + " && ".join(commands))
            except Exception as error:  # one failure must not hide the others
                failed += 1
                print(f"FAIL {source}: " + " && ".join(commands) + f"\n     {error}")
        walk = walk or next((c for c in commands if "walk.vtt" in c), None)

    checks = [("the manual's walk.vtt", lambda: check_walk_subtitles(pages, walk)),
              ("links between the pages", lambda: check_links(pages))]
    for name, check in checks:
        try:
            check()
            passed += 1
            print(f"ok   {name}")
        except Exception as error:
            failed += 1
            print(f"FAIL {name}\n     {error}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
