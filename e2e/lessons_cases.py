#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson window of the real binary under Xvfb, in English and in
Japanese, its sound through a private PulseAudio server whose null sink's
monitor is recorded.

For each language a learner starts a half-minute Koch lesson with Return,
and types the copy with xdotool while it plays: every few seconds the
recording so far is read back as Morse and the groups heard since are typed.
Once it has ended the copy is scored (Ctrl+Return). The recording read back
whole must hold the characters the history says were sent, the copy must
score 100 %, and `sorvane --progress` must count the session. Screenshots of
the course, the lesson, the result, the progress and the drill are kept
under e2e/artifacts/lessons-LANG-VIEW.png.

The locales are made in a folder of the test's own (localedef, LOCPATH).

Usage: lessons_cases.py PATH_TO_SORVANE
Exits 77 (skipped) where pulseaudio, Xvfb or localedef is missing.
"""

import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

from frozen_server_cases import start_server
from morse_envelope import read_morse
from sorvane_e2e import ARTIFACTS, Session

TONE = 600
LANGUAGES = {"en": ("en_US.UTF-8", "en_US", "Sorvane Lessons"), "ja": ("ja_JP.UTF-8", "ja_JP", "Sorvane レッスン")}


def make_locales(folder):
    """The two locales in folder, for LOCPATH; None when they cannot be made."""
    for _, (name, source, _) in LANGUAGES.items():
        made = subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(folder, name)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if made.returncode not in (0, 1):  # 1: made, with warnings
            return None
    return folder


class Recorder:
    """parec on the null sink's monitor: 16-bit mono samples at 44,100 Hz."""

    def __init__(self, env, path):
        self.path = path
        self.raw = open(path, "wb")
        self.process = subprocess.Popen(["parec", "--device=test.monitor", "--format=s16le", "--channels=1",
                                         "--rate=44100", "--raw", "--latency-msec=20"],
                                        env=env, stdout=self.raw, stderr=subprocess.DEVNULL)

    def as_wav(self, path):
        with open(self.path, "rb") as f:
            pcm = f.read()
        pcm = pcm[:len(pcm) // 2 * 2]
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(44100)
            out.writeframes(pcm)
        return path

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.raw.close()


def heard_text(recorder, folder):
    """The text read back from the recording so far; "" before any mark."""
    try:
        text, _, _, _ = read_morse(recorder.as_wav(os.path.join(folder, "heard.wav")), tone=TONE)
        return text
    except (ValueError, ZeroDivisionError, IndexError):
        return ""


def history_lines(data):
    try:
        with open(os.path.join(data, "sorvane", "history.csv"), encoding="utf-8") as f:
            return f.read().splitlines()[1:]
    except FileNotFoundError:
        return []


def sent_counts(line):
    """The characters column of a history line: {character: sent}."""
    counts = {}
    for field in line.split(",")[-1].split():
        name, _, figures = field.partition("=")
        counts[name] = int(figures.split("/")[0])
    return counts


def run_language(binary, code, locales, problems):
    locale, _, title = LANGUAGES[code]
    folder = tempfile.mkdtemp(prefix=f"sorvane-lessons-{code}-")
    server = recorder = None
    session = Session(binary, f"lessons-{code}")
    try:
        server, server_env = start_server(folder, sink_format="s16le")
        config = os.path.join(folder, "config")
        data = os.path.join(folder, "data")
        os.makedirs(os.path.join(config, "sorvane"))
        with open(os.path.join(config, "sorvane", "lessons.conf"), "w") as f:
            f.write(f"minutes=0.5\ncharacter-wpm=20\neffective-wpm=15\ntone={TONE}\n")
        recorder = Recorder(server_env, os.path.join(folder, "heard.raw"))
        session.display = session._start_xvfb()
        env = dict(server_env, DISPLAY=session.display, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data,
                   QT_QPA_PLATFORM="xcb", LANG=locale, LOCPATH=locales)
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "SDL_AUDIODRIVER", "SORVANE_AUDIO", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        session.env = env
        session.app = subprocess.Popen([binary, "--lessons"], env=env)
        session.window = session.wait_window(title)
        session.focus()
        time.sleep(1)
        session.screenshot(f"lessons-{code}-course")
        session.keys("Return")
        typed = ""
        started = time.time()
        while time.time() - started < 60:
            time.sleep(3)
            heard = heard_text(recorder, folder)
            # Only whole groups: the last may still be playing.
            whole = heard[:heard.rfind(" ") + 1] if heard.rfind(" ") > 0 else ""
            if len(whole) > len(typed):
                session.type(whole[len(typed):])
                typed = whole
            if typed and not os.path.exists(os.path.join(ARTIFACTS, f"lessons-{code}-lesson.png")):
                session.screenshot(f"lessons-{code}-lesson")
            if time.time() - started > 36 and heard_text(recorder, folder) == heard:
                break  # half a minute, the lead-in, and nothing new since
        heard = heard_text(recorder, folder).strip()
        session.type(heard[len(typed):])
        time.sleep(0.5)
        session.keys("ctrl+Return")
        time.sleep(1.5)
        session.screenshot(f"lessons-{code}-result")
        session.keys("ctrl+Tab")
        time.sleep(1)
        session.screenshot(f"lessons-{code}-progress")
        session.keys("ctrl+Tab")
        time.sleep(1)
        session.screenshot(f"lessons-{code}-drill")
        lines = history_lines(data)
        if len(lines) != 1:
            problems.append(f"{code}: the history holds {len(lines)} sessions: {lines}")
            return
        fields = lines[0].split(",")
        if fields[1] != "koch" or fields[2] != "2":
            problems.append(f"{code}: the session is no copy of lesson 2: {lines[0]}")
        heard_counts = collections.Counter(ch for ch in heard if ch != " ")
        if sent_counts(lines[0]) != dict(heard_counts):
            problems.append(f"{code}: heard {dict(heard_counts)}, the history says sent {lines[0]}")
        if fields[11] != "100.0":
            problems.append(f"{code}: the copy of what was heard scored {fields[11]}: {lines[0]}")
        progress = subprocess.run([binary, "--progress"], env=env, capture_output=True, text=True, timeout=60)
        if "1 session" not in progress.stdout:
            problems.append(f"{code}: --progress does not count the session: {progress.stdout}")
    finally:
        if recorder is not None:
            recorder.stop()
        session.close()
        if server is not None:
            server.kill()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    missing = [tool for tool in ("pulseaudio", "pactl", "parec", "Xvfb", "xdotool", "localedef", "ffmpeg")
               if shutil.which(tool) is None]
    if missing:
        print("skipped: not installed:", " ".join(missing))
        return 77
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="sorvane-locales-") as folder:
        locales = make_locales(folder)
        if locales is None:
            print("skipped: the locales cannot be made")
            return 77
        problems = []
        for code in LANGUAGES:
            before = len(problems)
            try:
                run_language(binary, code, locales, problems)
            except Exception as error:  # a step that failed outright: said, and the next language runs
                problems.append(f"{code}: {error!r}")
            print(("ok   " if len(problems) == before else "FAIL ") + code)
    for problem in problems:
        print("     " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
