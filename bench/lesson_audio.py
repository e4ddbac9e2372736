#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The lesson window's live sound beside the practice window's, through a
private PulseAudio server whose null sink's monitor is recorded as it
plays (16-bit mono at 44,100 Hz, every 10 ms), the real program under Xvfb
driven with xdotool:

- Start to first sound: Return on the course view to the lesson's first
  sample at the server (its first tone less the second of lead-in that
  precedes it), beside a key in the practice window's keyboard mode to its
  first tone; RUNS times each, median and range.
- CPU while playing: the program's user and system time over the same
  stretch of sending, a lesson at 18 WPM beside the practice window at
  speed 15 (18 WPM), both 600 Hz.
- Stalls: the lesson window frozen with SIGSTOP for STALL_MS every 2 s while
  a text file plays; what the server played must be the export of the same
  text, sample for sample, with no silence added.

Usage: bench/lesson_audio.py PATH_TO_SORVANE   (RUNS=5 STALL_MS=200,
  MINUTES=0.5 the lessons' length, BAND=none or crowded, ...)
Needs: scripts/install_deps.sh --bench (pulseaudio, pulseaudio-utils, Xvfb,
xdotool).
"""

import array
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from frozen_server_cases import start_server  # noqa: E402
from sorvane_e2e import Session  # noqa: E402

RATE = 44100
RUNS = int(os.environ.get("RUNS", "5"))
STALL_MS = int(os.environ.get("STALL_MS", "200"))
LOUD = 2000
TEXT = "PARIS " * 12


class Monitor:
    """Records the null sink's monitor; knows when each block arrived."""

    def __init__(self, env):
        self.process = subprocess.Popen(["parec", "--device=test.monitor", "--format=s16le", "--channels=1",
                                         "--rate=44100", "--raw", "--latency-msec=10"],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.samples = array.array("h")
        self.arrivals = []  # (monotonic time, samples so far)
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            block = self.process.stdout.read1(4096) if hasattr(self.process.stdout, "read1") else \
                self.process.stdout.read(882)
            if not block:
                return
            now = time.monotonic()
            with self.lock:
                pending = getattr(self, "_odd", b"") + block
                self._odd = pending[len(pending) // 2 * 2:]
                self.samples.frombytes(pending[:len(pending) // 2 * 2])
                self.arrivals.append((now, len(self.samples)))

    def count(self):
        with self.lock:
            return len(self.samples)

    def time_of(self, index):
        """When sample index was played: the arrival of its block, less the
        samples after it in that block."""
        with self.lock:
            for arrived, total in self.arrivals:
                if total > index:
                    return arrived - (total - 1 - index) / RATE
        return None

    def first_loud(self, start):
        with self.lock:
            for i in range(start, len(self.samples)):
                if abs(self.samples[i]) > LOUD:
                    return i
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def wait_loud(monitor, start, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        index = monitor.first_loud(start)
        if index is not None:
            return index
        time.sleep(0.05)
    raise RuntimeError("no sound came")


def wait_quiet(monitor, seconds=1.0):
    """Until the monitor has been silent for seconds."""
    while True:
        time.sleep(0.2)
        count = monitor.count()
        with monitor.lock:
            tail = monitor.samples[max(0, count - int(seconds * RATE)):count]
        if count > seconds * RATE and max((abs(v) for v in tail), default=0) < LOUD:
            return


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_program(session, env, arguments, title):
    session.env = env
    session.app = subprocess.Popen([session.binary, *arguments], env=env, stderr=subprocess.DEVNULL)
    session.window = session.wait_window(title)
    session.focus()
    time.sleep(1.5)


def practice_window(binary, server_env, folder, display):
    session = Session(binary, "bench-practice", bytes([15, 600 & 0xFF, 600 >> 8, 0x05]))
    session.display = display
    env = dict(server_env, DISPLAY=display, XDG_CONFIG_HOME=session.config, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
    monitor = Monitor(server_env)
    try:
        start_program(session, env, [], "無題 - Sorvane")
        delays = []
        for _ in range(RUNS):
            wait_quiet(monitor)
            start = monitor.count()
            pressed = time.monotonic()
            session.keys("e")
            delays.append(monitor.time_of(wait_loud(monitor, start)) - pressed)
        wait_quiet(monitor)
        before, started = cpu_seconds(session.app.pid), time.monotonic()
        session.type(TEXT)
        wait_quiet(monitor, 1.5)
        cpu = (cpu_seconds(session.app.pid) - before) / (time.monotonic() - started)
        return delays, cpu
    finally:
        monitor.stop()
        session.app.terminate()
        session.app.wait(timeout=20)
        shutil.rmtree(session.tmp, ignore_errors=True)


def lesson_settings(config, extra=""):
    os.makedirs(os.path.join(config, "sorvane"), exist_ok=True)
    with open(os.path.join(config, "sorvane", "lessons.conf"), "w") as f:
        f.write(f"minutes={os.environ.get('MINUTES', '0.5')}\ncharacter-wpm=18\neffective-wpm=18\ntone=600\n"
                f"band={os.environ.get('BAND', 'none')}\n{extra}")


def lesson_window(binary, server_env, folder, display):
    config = os.path.join(folder, "lesson-config")
    lesson_settings(config)
    env = dict(server_env, DISPLAY=display, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(folder, "data"),
               QT_QPA_PLATFORM="xcb", LANG="en_US.UTF-8")
    session = Session(binary, "bench-lessons")
    session.display = display
    monitor = Monitor(server_env)
    try:
        start_program(session, env, ["--lessons"], "Sorvane Lessons")
        delays = []
        for _ in range(RUNS):
            wait_quiet(monitor)
            start = monitor.count()
            pressed = time.monotonic()
            session.keys("Return")
            # A band's noise sounds in the lead-in; without it the first
            # tone comes the lead-in's second after the first sample.
            lead_in = 1.0 if os.environ.get("BAND", "none") == "none" else 0.0
            delays.append(monitor.time_of(wait_loud(monitor, start)) - lead_in - pressed)
            time.sleep(0.5)
            session.keys("Escape")
        wait_quiet(monitor)
        session.keys("Return")
        wait_loud(monitor, monitor.count())
        before, started = cpu_seconds(session.app.pid), time.monotonic()
        time.sleep(20)
        cpu = (cpu_seconds(session.app.pid) - before) / (time.monotonic() - started)
        session.keys("Escape")
        return delays, cpu
    finally:
        monitor.stop()
        session.app.terminate()
        session.app.wait(timeout=20)
        shutil.rmtree(session.tmp, ignore_errors=True)


def stalls(binary, server_env, folder, display):
    """A text lesson frozen STALL_MS every 2 s: the server's samples against
    the export's. Returns (identical, what differs)."""
    text = os.path.join(folder, "stall.txt")
    with open(text, "w") as f:
        f.write(TEXT * 2)
    config = os.path.join(folder, "stall-config")
    lesson_settings(config, f"material=text\ntext-file={text}\nband=none\n")
    export = os.path.join(folder, "stall.raw")
    subprocess.run([binary, "--export", os.path.join(folder, "stall.flac"), "--wpm", "18", "--tone", "600",
                    "--edges", "5", text], check=True, env=dict(os.environ, XDG_CONFIG_HOME=config),
                   stdout=subprocess.DEVNULL)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(folder, "stall.flac"), "-f", "s16le", export],
                   check=True)
    expected = array.array("h")
    with open(export, "rb") as f:
        expected.frombytes(f.read())
    env = dict(server_env, DISPLAY=display, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(folder, "data2"),
               QT_QPA_PLATFORM="xcb", LANG="en_US.UTF-8")
    session = Session(binary, "bench-stalls")
    session.display = display
    monitor = Monitor(server_env)
    try:
        start_program(session, env, ["--lessons"], "Sorvane Lessons")
        start = monitor.count()
        session.keys("Return")
        first = wait_loud(monitor, start)
        played_until = time.monotonic() + len(expected) / RATE
        stops = 0
        while time.monotonic() < played_until:
            time.sleep(2)
            session.app.send_signal(signal.SIGSTOP)
            time.sleep(STALL_MS / 1000)
            session.app.send_signal(signal.SIGCONT)
            stops += 1
        wait_quiet(monitor, 1.5)
        expected_first = next(i for i, v in enumerate(expected) if abs(v) > LOUD)
        offset = first - expected_first
        with monitor.lock:
            played = monitor.samples[offset:offset + len(expected)]
        if played == expected:
            return True, f"{stops} stops of {STALL_MS} ms: identical to the export, {len(expected)} samples"
        at = next((i for i, (a, b) in enumerate(zip(played, expected)) if a != b), min(len(played), len(expected)))
        return False, f"{stops} stops of {STALL_MS} ms: differs from sample {at} of {len(expected)}"
    finally:
        monitor.stop()
        session.app.terminate()
        session.app.wait(timeout=20)
        shutil.rmtree(session.tmp, ignore_errors=True)


def summary(delays):
    ms = sorted(d * 1000 for d in delays)
    return f"median {statistics.median(ms):.0f} ms [{ms[0]:.0f}-{ms[-1]:.0f}]"


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "src", "sorvane"))
    folder = tempfile.mkdtemp(prefix="sorvane-lesson-bench-")
    server = None
    session = Session(binary, "bench-display")
    try:
        server, server_env = start_server(folder, sink_format="s16le")
        display = session._start_xvfb()
        practice_delays, practice_cpu = practice_window(binary, server_env, folder, display)
        lesson_delays, lesson_cpu = lesson_window(binary, server_env, folder, display)
        identical, stall_text = stalls(binary, server_env, folder, display)
        print(f"first sound   practice window (key)     {summary(practice_delays)}")
        print(f"              lesson window (Start)     {summary(lesson_delays)}, lead-in not counted")
        print(f"CPU playing   practice window           {practice_cpu * 100:.1f} %")
        print(f"              lesson window             {lesson_cpu * 100:.1f} %")
        print(f"stalls        lesson window             {stall_text}")
        return 0 if identical else 1
    finally:
        if server is not None:
            server.kill()
            server.wait()
        session.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
