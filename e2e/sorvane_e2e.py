#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end runs of the real sorvane binary under Xvfb.

Keys come from xdotool, the audio from SDL's disk driver, which writes every
sample the program plays into a file. Each scenario checks the captured
samples against a model of the Morse stream computed here, independently of
the program, and keeps a screenshot under e2e/artifacts/.

Usage: sorvane_e2e.py PATH_TO_SORVANE SCENARIO
"""

import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ARTIFACTS = os.path.join(HERE, "artifacts")
RATE = 44100

PATTERNS = {
    "A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.", "H": "....",
    "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.", "O": "---", "P": ".--.",
    "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-", "V": "...-", "W": ".--", "X": "-..-",
    "Y": "-.--", "Z": "--..", "0": "-----", "1": ".----", "2": "..---", "3": "...--", "4": "....-",
    "5": ".....", "6": "-....", "7": "--...", "8": "---..", "9": "----.", ".": ".-.-.-", ",": "--..--",
    "?": "..--..", "'": ".----.",
}


def mark(samples, tone):
    # The sounder's tone: this product order in double precision, truncated.
    step = (tone * 6.28318530718) / 44100.0
    return bytes(128 + int(63.0 * math.sin(step * i)) for i in range(samples))


def keyed(ch, speed, tone):
    """The samples of one keyed character without the silence after it."""
    unit = RATE // speed
    out = bytearray()
    for n, element in enumerate(PATTERNS[ch.upper()]):
        if n:
            out += bytes([128]) * unit
        out += mark(unit * (3 if element == "-" else 1), tone)
    return bytes(out)


def match_stream(captured, segments):
    """Finds the keyed characters of the segments, each a (text, speed, tone),
    in order in captured, with nothing but silence (128) between them.
    Returns (matched count, error or None)."""
    at = 0
    count = 0
    for ch, speed, tone in ((ch, speed, tone) for text, speed, tone in segments for ch in text):
        if ch.upper() not in PATTERNS:
            continue  # word gaps and switches: silence, which is free here
        samples = keyed(ch, speed, tone)
        found = captured.find(samples, at)
        if found < 0:
            return count, f"character {count} ({ch!r}) not found after sample {at}"
        if captured[at:found].strip(b"\x80"):
            return count, f"non-silence between characters before {ch!r} at sample {at}"
        at = found + len(samples)
        count += 1
    if captured[at:].strip(b"\x80"):
        return count, "sound after the last character"
    return count, None


class Session:
    """One run of the program on its own X display, audio file and settings."""

    def __init__(self, binary, name, settings=None):
        self.binary = binary
        self.name = name
        self.tmp = tempfile.mkdtemp(prefix=f"sorvane-e2e-{name}-")
        self.config = os.path.join(self.tmp, "config")
        os.makedirs(self.config)
        if settings is not None:
            with open(self.settings_path, "wb") as f:
                f.write(settings)
        self.capture = os.path.join(self.tmp, "capture.raw")
        self.display = None
        self.xvfb = None
        self.app = None

    @property
    def settings_path(self):
        return os.path.join(self.config, "Sorvane.ini")

    def start(self, *arguments):
        self.display = self._start_xvfb()
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "XDG_CONFIG_HOME": self.config,
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.capture,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        })
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        self.app = subprocess.Popen([self.binary, *arguments], env=env)
        self.window = self.xdotool("search", "--sync", "--onlyvisible", "--name", "Sorvane").split()[0]
        self.focus()
        time.sleep(0.5)

    def _start_xvfb(self):
        for number in range(90, 140):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    return f":{number}"
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.05)
        raise RuntimeError("no X display could be started")

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.env, check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def wait_window(self, title):
        """Waits until a window with exactly this title is shown; returns its id."""
        return self.xdotool("search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()[0]

    def captions(self, window):
        """The window's WM_NAME and _NET_WM_NAME as the window system holds them."""
        out = subprocess.run(["xprop", "-id", window, "WM_NAME", "_NET_WM_NAME"], env=self.env, check=True,
                             capture_output=True, timeout=30).stdout.decode("utf-8", "replace")
        names = {}
        for line in out.splitlines():
            key, _, value = line.partition(" = ")
            names[key.split("(")[0]] = value.strip().strip('"')
        return names.get("WM_NAME"), names.get("_NET_WM_NAME")

    def check_caption(self, window, expected):
        """Both titles are exactly expected: nothing appended."""
        names = self.captions(window)
        check(names == (expected, expected), f"caption of {expected!r}: WM_NAME, _NET_WM_NAME = {names}")

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window)

    def keys(self, *keys, delay_ms=60):
        self.xdotool("key", "--delay", str(delay_ms), *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "80", text)

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30)
        return path

    def captured(self):
        try:
            with open(self.capture, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def wait_for_audio(self, segments, timeout):
        """Waits until every keyed character of the segments, each a (text,
        speed, tone), has been played, and nothing else."""
        deadline = time.time() + timeout
        wanted = sum(1 for text, _, _ in segments for ch in text if ch.upper() in PATTERNS)
        while True:
            count, error = match_stream(self.captured(), segments)
            if error is None and count == wanted:
                return
            if time.time() > deadline:
                raise AssertionError(f"audio: {error} (matched {count} of {wanted})")
            time.sleep(0.2)

    def quit_through_menu(self):
        self.focus()
        self.keys("alt+f")
        time.sleep(0.6)
        self.keys("x")
        self.app.wait(timeout=20)

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.app.kill()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        shutil.rmtree(self.tmp, ignore_errors=True)


def decode(captured, speed, tone, letters):
    """Reads the captured stream as Morse: each mark must begin one of the
    keyed shapes of the given characters and be followed by at least a letter
    gap of silence (or the end of the capture). Returns the characters read
    and the first sample that could not be read (None when all was read)."""
    unit = RATE // speed
    shapes = sorted(((ch, keyed(ch, speed, tone)) for ch in letters), key=lambda s: -len(s[1]))
    text = []
    at = 0
    while True:
        rest = captured[at:].lstrip(b"\x80")
        if not rest:
            return "".join(text), None
        start = len(captured) - len(rest) - 1  # every mark begins with one sample of 128
        for ch, samples in shapes:
            end = start + len(samples)
            gap = captured[end:end + 3 * unit]
            if captured[start:end] == samples and not gap.strip(b"\x80"):
                text.append(ch)
                at = end
                break
        else:
            return "".join(text), start


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_keyboard(binary):
    """Typing PARIS and Enter in keyboard mode sounds exactly those characters;
    closing the window writes the settings file."""
    settings = bytes([30, 0x20, 0x03, 0x05])  # speed 30, 800 Hz, alphabet with spaces
    session = Session(binary, "keyboard", settings)
    try:
        session.start()
        session.type("PARIS")
        session.keys("Return")
        session.wait_for_audio([("PARIS", 30, 800)], timeout=30)
        print("screenshot:", session.screenshot("keyboard_mode"))
        session.quit_through_menu()
        check(session.app.returncode == 0, f"exit status {session.app.returncode}")
        with open(session.settings_path, "rb") as f:
            check(f.read() == settings, "the settings file holds what was loaded")
    finally:
        session.close()


def scenario_random(binary):
    """Random practice chosen from the menu with the keyboard (Alt+D, R) sounds
    only the keyed shapes of capital letters, with silence between them."""
    session = Session(binary, "random", bytes([30, 0x20, 0x03, 0x01]))  # alphabet, no spaces
    try:
        session.start()
        session.keys("alt+d")
        time.sleep(0.6)
        session.keys("r")
        time.sleep(3)
        print("screenshot:", session.screenshot("random_mode"))
        captured = session.captured()
        letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)]
        text, stuck = decode(captured, 30, 800, letters)
        # The last character may still be playing: only its unfinished tail,
        # at most 25 units, may stay unread.
        unit = RATE // 30
        check(stuck is None or stuck >= len(captured) - 25 * unit,
              f"sample {stuck} of {len(captured)} is no keyed capital letter (read {text!r} so far)")
        check(len(text) >= 5, f"only {text!r} was heard")
        print("heard:", text)
        session.quit_through_menu()
    finally:
        session.close()


def scenario_file(binary):
    """A practice text file opened through the real file dialog (Ctrl+O) is
    sent from its first character, and the caption shows its name."""
    session = Session(binary, "file", bytes([30, 0x20, 0x03, 0x05]))
    lesson = os.path.join(session.tmp, "lesson.part.txt")
    with open(lesson, "w") as f:
        f.write("CQ TEST\r\nDE JA1ZZ\r\n")
    try:
        session.start()
        session.keys("ctrl+o")
        session.check_caption(session.wait_window("開く"), "開く")
        session.check_caption(session.window, "無題 - Sorvane")
        time.sleep(0.5)
        session.type(lesson)
        time.sleep(0.3)
        print("screenshot:", session.screenshot("file_dialog"))
        session.keys("Return")
        session.wait_for_audio([("CQ TEST DE JA1ZZ", 30, 800)], timeout=30)
        name = session.xdotool("getwindowname", session.window).strip()
        check(name == "lesson.part - Sorvane", f"caption {name!r}")
        print("screenshot:", session.screenshot("file_mode"))
        session.quit_through_menu()
    finally:
        session.close()


def scenario_settings(binary):
    """Speed and tone changed in the real settings dialog apply to the next
    character; the settings file holds them after the program ends. The about
    box opens from the help menu while sending goes on."""
    session = Session(binary, "settings", bytes([30, 0x20, 0x03, 0x05]))
    try:
        session.start()
        session.type("E")
        session.wait_for_audio([("E", 30, 800)], timeout=20)
        session.keys("alt+d")
        time.sleep(0.6)
        session.keys("Up", "Return")  # the last item, 環境設定
        session.check_caption(session.wait_window("環境設定"), "環境設定")
        time.sleep(0.5)
        # Tab order: OK, Cancel, the spaces box, the speed list, the tone list.
        session.keys("Tab", "Tab", "Tab", "Home", "Down")  # 高速: 20 units per second
        session.keys("Tab", "End")  # 1500 Hz
        print("screenshot:", session.screenshot("settings_dialog"))
        session.keys("Return")
        time.sleep(0.5)
        session.focus()
        session.type("T")
        session.wait_for_audio([("E", 30, 800), ("T", 20, 1500)], timeout=20)
        session.keys("alt+h")
        time.sleep(0.6)
        session.keys("a")
        session.check_caption(session.wait_window("Sorvaneについて"), "Sorvaneについて")
        time.sleep(0.5)
        print("screenshot:", session.screenshot("about_box"))
        session.keys("Escape")
        time.sleep(0.3)
        session.quit_through_menu()
        with open(session.settings_path, "rb") as f:
            saved = f.read()
        check(saved == bytes([20, 0xDC, 0x05, 0x05]), f"settings file {saved.hex()}")
    finally:
        session.close()


def scenario_signal(binary):
    """Stopped by SIGTERM, as a session ends it, the program still saves its
    settings: a first run writes the defaults."""
    session = Session(binary, "signal")
    try:
        session.start()
        session.app.send_signal(signal.SIGTERM)
        session.app.wait(timeout=20)
        check(session.app.returncode == 0, f"exit status {session.app.returncode}")
        with open(session.settings_path, "rb") as f:
            saved = f.read()
        check(saved == bytes([7, 0x20, 0x03, 0x05]), f"settings file {saved.hex()}")
    finally:
        session.close()


def scenario_two_files(binary):
    """Started from a desktop with two files, the program says why in a box
    captioned "Tessaly" (a desktop launch has no terminal), as well as on
    standard error, and ends with status 2."""
    session = Session(binary, "two_files")
    try:
        session.display = session._start_xvfb()
        session.env = dict(os.environ, DISPLAY=session.display, XDG_CONFIG_HOME=session.config,
                           QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        session.app = subprocess.Popen([binary, "a.txt", "b.txt"], env=session.env, stderr=subprocess.PIPE)
        box = session.wait_window("Tessaly")
        session.check_caption(box, "Tessaly")
        time.sleep(0.5)
        print("screenshot:", session.screenshot("two_files"))
        session.xdotool("windowfocus", "--sync", box)
        session.xdotool("key", "Return")
        _, err = session.app.communicate(timeout=20)
        check(session.app.returncode == 2, f"exit status {session.app.returncode}")
        check(b"at most one practice text file" in err, f"stderr {err!r}")
    finally:
        session.close()


SCENARIOS = {
    "two_files": scenario_two_files,
    "signal": scenario_signal,
    "keyboard": scenario_keyboard,
    "random": scenario_random,
    "file": scenario_file,
    "settings": scenario_settings,
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    SCENARIOS[sys.argv[2]](os.path.abspath(sys.argv[1]))
    print(f"e2e {sys.argv[2]}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
