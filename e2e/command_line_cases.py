#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line's conventions run for real: no display, Qt's options at a
window launch, the reason for a missing sound device, standard input and
output, the progress line on a terminal when an export is stopped, and the
alphabet of an export's practice text with its refusals.

Each case gets a fresh folder with its own settings folder, runs the binary
and checks the exit status, what it said, and what is left on disk.

Usage: command_line_cases.py PATH_TO_SORVANE
"""

import os
import pty
import shlex
import signal
import subprocess
import sys
import time
import wave

from case_table import CaseFolder, expect, read, read_terminal, run_cases

BINARY = sys.argv[1]
TEXT = b"CQ CQ DE TEST 73"


class Case(CaseFolder):
    def __init__(self, folder):
        super().__init__(folder, TEXT)

    def env(self, **changes):
        """The environment of a run: its own settings, and changes (None
        removes a variable)."""
        env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def run(self, *arguments, stdin=None, env=None):
        result = subprocess.run([BINARY, *arguments], env=env or self.env(), input=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.status = result.returncode
        self.out = result.stdout
        self.err = result.stderr.decode("utf-8", "replace")
        return self

    def settings(self):
        path = os.path.join(self.config, "Sorvane.ini")
        return read(path) if os.path.exists(path) else None


NO_DISPLAY = dict(DISPLAY=None, WAYLAND_DISPLAY=None, QT_QPA_PLATFORM=None)


def unused_display():
    """An X display number nobody serves."""
    for number in range(4711, 4800):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise AssertionError("no free display number")


def run_window_until_signal(c, number, *arguments, env):
    """Starts a window launch, lets it run, stops it with a signal; returns
    the exit status and what it said."""
    process = subprocess.Popen([BINARY, *arguments], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(2)
    expect(process.poll() is None, f"the window is running: {process.poll()}")
    process.send_signal(number)
    _, err = process.communicate(timeout=30)
    return process.returncode, err.decode("utf-8", "replace")


# --- the cases -------------------------------------------------------------

def no_display(c):
    for name, env in (("no variables", c.env(**NO_DISPLAY)),
                      ("unreachable", c.env(**dict(NO_DISPLAY, DISPLAY=unused_display())))):
        c.run(env=env)
        lines = c.err.splitlines()
        expect(c.status == 1, f"{name}: exit {c.status} (134 is Qt's abort)")
        expect(len(lines) == 1 and "no display" in lines[0], f"{name}: one line: {c.err!r}")
    expect(c.settings() is None, "nothing ran, so nothing was saved")


def qt_options_reach_qt(c):
    # Without a display, only Qt's own -platform option lets the window start.
    env = c.env(SDL_AUDIODRIVER="dummy", **NO_DISPLAY)
    status, err = run_window_until_signal(c, signal.SIGTERM, "-platform", "offscreen", "-reverse", c.input,
                                          env=env)
    expect(status == 0, f"exit {status}: {err}")
    expect(c.settings() is not None, "the settings are saved on the way out")


def no_sound_device_says_why(c):
    env = c.env(SDL_AUDIODRIVER="no-such-driver", **NO_DISPLAY)
    # The sounder's "Error.." box is open when the signal comes.
    status, err = run_window_until_signal(c, signal.SIGTERM, "-platform", "offscreen", env=env)
    expect("sorvane: no sound device: " in err and "no-such-driver" in err, f"the reason on stderr: {err!r}")
    expect(status == 0, f"SIGTERM ends it with the box open: exit {status}")
    expect(c.settings() is not None, "the settings are saved on the way out")


def standard_input(c):
    c.run("--wav", c.path("file.wav"), c.input)
    expect(c.status == 0, c.err)
    c.run("--wav", c.path("piped.wav"), "-", stdin=TEXT)
    expect(c.status == 0, c.err)
    expect(read(c.path("piped.wav")) == read(c.path("file.wav")), "a pipe gives what the file gives")
    c.run("--wav", c.path("empty.wav"), "-", stdin=b"")
    expect(c.status == 1 and "empty" in c.err, f"an empty text is refused: {c.status} {c.err}")
    expect(not os.path.exists(c.path("empty.wav")), "nothing is written for an empty text")


def standard_output_with_format(c):
    c.run("--wav", c.path("file.wav"), c.input)
    c.run("--export", "-", "--format", "wav", c.input)
    expect(c.status == 0 and c.out == read(c.path("file.wav")), f"WAV on standard output: {c.err}")
    c.run("--export=-", "--format=ogg", c.input)
    expect(c.status == 0 and c.out[:4] == b"OggS", f"Ogg on standard output: {c.err}")
    c.run("--export", "-", c.input)
    expect(c.status == 2 and "--format" in c.err and c.out == b"", c.err)


def on_a_terminal(c, arguments, stop=None, stdout=subprocess.DEVNULL):
    """Runs an export of a long text with stderr on a terminal; calls
    stop(process) once progress shows. Returns (exit status, everything the
    terminal got)."""
    with open(c.path("long.txt"), "wb") as f:
        f.write(b"0" * 20000)
    leader, follower = pty.openpty()
    process = subprocess.Popen([BINARY, *arguments, "--speed", "5", c.path("long.txt")], env=c.env(),
                               stdout=stdout, stderr=follower)
    os.close(follower)
    def stop_at_first_progress(shown, chunk):
        if stop and b"characters" in shown + chunk and b"characters" not in shown:
            stop(process)

    shown = read_terminal(leader, stop_at_first_progress)
    process.wait(timeout=60)
    os.close(leader)
    return process.returncode, shown


def progress_cleared_on_ctrl_c(c):
    status, shown = on_a_terminal(c, ["--wav", c.path("out.wav")],
                                  stop=lambda process: process.send_signal(signal.SIGINT))
    expect(status == 128 + signal.SIGINT, f"exit {status}")
    expect(shown.endswith(b"\r\x1b[K"), f"the line is wiped: {shown[-60:]!r}")
    expect(sorted(os.listdir(c.dir)) == [".config", "lesson.txt", "long.txt"], "no file left")


def progress_cleared_when_the_reader_goes(c):
    # sorvane --wav - long.txt | head -c 1000000
    read_end, write_end = os.pipe()
    reader = subprocess.Popen(["head", "-c", "1000000"], stdin=read_end, stdout=subprocess.DEVNULL)
    os.close(read_end)
    try:
        status, shown = on_a_terminal(c, ["--wav", "-"], stdout=write_end)
    finally:
        os.close(write_end)
        reader.wait(timeout=30)
    expect(status == 128 + signal.SIGPIPE, f"exit {status}")
    expect(b"characters" in shown and shown.endswith(b"\r\x1b[K"), f"the line is wiped: {shown[-60:]!r}")


def generated_text_on(c, arguments, terminal):
    """What a generated export prints on standard output, a terminal or a
    pipe."""
    if not terminal:
        c.run(*arguments)
        return c.status, c.out.decode()
    leader, follower = pty.openpty()
    process = subprocess.Popen([BINARY, *arguments], env=c.env(), stdout=follower,
                               stderr=subprocess.DEVNULL)
    os.close(follower)
    shown = read_terminal(leader)
    process.wait(timeout=60)
    os.close(leader)
    return process.returncode, shown.decode()


def answers_stay_off_the_terminal(c):
    """Koch practice on a terminal says where its text is instead of
    showing the answers before the lesson is heard; --print-key shows them,
    and a pipe gets them as scripts expect."""
    lesson = ["--export", c.path("k.wav"), "--koch", "3", "--count", "20", "--seed", "4"]
    status, piped = generated_text_on(c, lesson, terminal=False)
    groups = piped.split()
    expect(status == 0 and len(groups) >= 3 and set("".join(groups)) <= set("KMU"), f"a pipe gets the text: {piped!r}")
    for extra, said in ((["--key", c.path("k.vtt")], "in the answer key"), ([], "--key FILE keeps it")):
        status, shown = generated_text_on(c, lesson + extra, terminal=True)
        expect(status == 0 and said in shown, f"a terminal is told: {shown!r}")
        expect(not any(group in shown for group in groups if len(group) == 5), f"no answer shown: {shown!r}")
    status, shown = generated_text_on(c, lesson + ["--print-key"], terminal=True)
    expect(status == 0 and " ".join(groups) in " ".join(shown.split()), f"--print-key: {shown!r}")


def score_reads_a_process_substitution(c):
    """--score KEY <(cmd) reads the copy from the pipe bash gives it, as an
    export reads its text; both on standard input is bad usage."""
    with open(c.path("key.txt"), "w") as key:
        key.write("KM KKM\n")
    command = f"{shlex.quote(BINARY)} --score {shlex.quote(c.path('key.txt'))} <(echo KM KKM) --no-history"
    result = subprocess.run(["bash", "-c", command], env=c.env(), capture_output=True, timeout=60)
    expect(result.returncode == 0 and b"100.0 %" in result.stdout, f"scored: {result.returncode} {result.stderr!r}")
    c.run("--score", "-", "-", stdin=b"KM\n")
    expect(c.status == 2 and "both the key and the copy" in c.err, f"--score - -: {c.status} {c.err}")


def keyed_elements(wav, speed):
    """The elements of an 8-bit WAV keyed at speed as an ear hears them: '.'
    and '-', a space between characters, ' | ' between words."""
    with wave.open(wav) as f:
        samples = f.readframes(f.getnframes())
    unit = 44100 / speed
    marks = []
    for i, sample in enumerate(samples):
        if sample == 128:
            continue
        # A sine crosses zero inside a mark: a short hush is no gap.
        if marks and i - marks[-1][1] < unit / 2:
            marks[-1][1] = i + 1
        else:
            marks.append([i, i + 1])
    elements = ""
    for i, (start, end) in enumerate(marks):
        if i > 0:
            gap = start - marks[i - 1][1]
            elements += " | " if gap >= 5 * unit else " " if gap >= 2 * unit else ""
        elements += "-" if end - start >= 2 * unit else "."
    return elements


# name, the practice text's bytes, extra options, exit status, what stderr holds,
# the elements keyed (None when refused)
ALPHABET_ROWS = [
    ("call with a slash", b"JA1ABC/P", [], 0, "", ".--- .- .---- .- -... -.-. -..-. .--."),
    ("prosign, line end, CQ", b"{SK}\nCQ", [], 0, "", "...-.- | -.-. --.-"),
    ("full width", "ＣＱ　ＤＥ　ＪＡ１ＡＢＣ".encode(), [], 0, "", "-.-. --.- | -.. . | .--- .- .---- .- -... -.-."),
    ("unclosed brace", b"{AR", [], 0, "skipped 1 character that cannot be sent: 1 brace", ".- .-."),
    ("NUL", b"CQ\0DE", [], 1, "NUL bytes", None),
    ("NUL, forced", b"CQ\0DE", ["--force"], 0, "1 control character", "-.-. --.- -.. ."),
    ("ZIP", b"PK\x03\x04\x14\x00\x06\x00", [], 1, "ZIP archive", None),
    ("PDF", b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", [], 1, "PDF document", None),
    ("mostly unsendable", "日本語のテキスト E".encode(), [], 1, "8 characters that cannot be sent among its 10", None),
    ("mostly unsendable, forced", "日本語のテキスト E".encode(), ["--force"], 0, "8 non-ASCII", "."),
    ("empty", b"", [], 1, "is empty", None),
    ("empty, forced", b"", ["--force"], 1, "is empty", None),
    ("nothing sendable, forced", "日本語".encode(), ["--force"], 1, "is empty", None),
]


def practice_text_alphabet(c):
    """The command line's alphabet and its refusals, row by row: what is
    keyed, the exit status, and nothing written when refused."""
    failures = []
    for name, text, options, status, err_has, elements in ALPHABET_ROWS:
        with open(c.path("t.txt"), "wb") as f:
            f.write(text)
        out = c.path("t.wav")
        if os.path.exists(out):
            os.remove(out)
        c.run("--wav", out, "--speed", "20", *options, c.path("t.txt"))
        got = keyed_elements(out, 20) if c.status == 0 else None
        if c.status != status or err_has not in c.err or got != elements or (status != 0 and os.path.exists(out)):
            failures.append(f"{name}: exit {c.status}, {got!r}, {c.err!r}")
    expect(not failures, "; ".join(failures))


CASES = [no_display, qt_options_reach_qt, no_sound_device_says_why, standard_input,
         standard_output_with_format, progress_cleared_on_ctrl_c, progress_cleared_when_the_reader_goes,
         practice_text_alphabet, answers_stay_off_the_terminal, score_reads_a_process_substitution]


if __name__ == "__main__":
    sys.exit(run_cases(CASES, "sorvane-cli-", Case))
