#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays a known text through the real sorvane binary into a PulseAudio
server, records what the server plays and measures how evenly it came out.

Run by bench/live_audio.sh, which starts the private server (a null sink in
u8 mono 44,100 Hz, so that its monitor holds the program's samples unchanged)
and the busy loops. This script starts Xvfb, the program and the recorder
(parec on the monitor), drives the program through XTest and reports:

- file input at speed 30 against the program's own WAV export of the same
  text: every mark must be the export's, sample for sample. Silence that only
  the recording has is "added": in the gaps beyond the rendered gaps, inside
  a mark a hole. Samples the recording lacks are "cuts" (a server that ran
  dry skips what it missed);
- a decode of the recording by mark and gap lengths, as a listener hears it;
- keyboard input: key press (XTest) to the first sample of its mark;
- when each letter is drawn against its first sample at the server, both
  signs (the window paints the cells of a character when it is heard;
  paints are seen as XDamage reports), with STALL the program frozen now
  and then while it sends;
- the program's CPU share (all its threads) idle and while sending, that of
  the peer program cw playing the same text, and how busy the whole machine
  was.

Times at the server: the sink plays by the system clock, but rounds each
block down and so runs slightly fast; the rate is fitted to the recorder's
arrivals, the earliest arrival fixes the origin (so that a recorder scheduled
late does not make the server look late), and the sink's configured latency,
by which it renders ahead of playing, is added: a sample is heard at the
latest then.

Usage: live_audio_analyse.py --sorvane BIN --source MONITOR [--keys N]
       [--idle SECONDS] [--save DIR] [--verbose]
       live_audio_analyse.py --reanalyse DIR [--verbose]
Exits 0 when every target is met (see analyse()).
"""

import argparse
import bisect
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import damage, xtest

RATE = 44100
SILENCE = 0x80
SPEED = 30
TONE = 800
UNIT = RATE // SPEED

# About 34 seconds at speed 30: every letter and digit, words of one to ten
# characters.
TEXT = ("CQ CQ DE JA1ZZ THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 "
        "PARIS PARIS E T I M QRV K")

PATTERNS = {
    "A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.", "H": "....",
    "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.", "O": "---", "P": ".--.",
    "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-", "V": "...-", "W": ".--", "X": "-..-",
    "Y": "-.--", "Z": "--..", "0": "-----", "1": ".----", "2": "..---", "3": "...--", "4": "....-",
    "5": ".....", "6": "-....", "7": "--...", "8": "---..", "9": "----.",
}
LETTERS = {pattern: ch for ch, pattern in PATTERNS.items()}

# How long after a stall the program is taken to be catching up.
CATCH_UP = 0.05

# Silence shorter than this inside a run of tone is a zero crossing of the
# sine (one sample of 128 at most), not a gap.
MERGE = 20


# --------------------------------------------------------------------------
# Running the program


class Recorder:
    """parec on the sink's monitor; keeps every byte and when it arrived."""

    def __init__(self, source, latency_ms):
        self.proc = subprocess.Popen(
            ["parec", "--format=u8", "--channels=1", "--rate=44100", f"--latency-msec={latency_ms}",
             "-d", source], stdout=subprocess.PIPE)
        self.data = bytearray()
        self.arrivals = []  # (monotonic time, total bytes after this read)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            now = time.monotonic()
            if not chunk:
                return
            self.data += chunk
            self.arrivals.append((now, len(self.data)))

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        self.thread.join(timeout=10)


class GraphRecorder:
    """The PipeWire recorder (pw_monitor_recorder): keeps every byte, and for
    each buffer the time of the graph cycle that carried it. An arrival here
    is (cycle time, index of the buffer's first sample): the cycle's start is
    when that sample went through the sink, however late anyone ran."""

    def __init__(self, binary, sink, work):
        self.timing_path = os.path.join(work, "graph-timing.txt")
        self.proc = subprocess.Popen([binary, sink, self.timing_path], stdout=subprocess.PIPE)
        self.data = bytearray()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        self.arrivals = []
        self.flags = []
        self.sizes = []

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            self.data += chunk

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(timeout=10)
        self.thread.join(timeout=10)
        with open(self.timing_path) as f:
            for line in f:
                nsec, first, size, flags = line.split()
                self.arrivals.append((int(nsec) / 1e9, int(first)))
                self.sizes.append(int(size))
                self.flags.append(int(flags))


class DamageWatcher:
    """Notes the time of every XDamage report on a window (the program's
    paints reach the X server as damage)."""

    def __init__(self, display_name, window_id):
        self.display = xdisplay.Display(display_name)
        self.display.damage_query_version()
        window = self.display.create_resource_object("window", window_id)
        # Every rectangle drawn is reported; reports within a few
        # milliseconds of each other are one paint.
        window.damage_create(damage.DamageReportRawRectangles)
        self.display.flush()
        self.times = []
        self.areas = []
        self.running = True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while self.running:
            try:
                event = self.display.next_event()
            except Exception:  # the X server has gone at the end of the run
                return
            now = time.monotonic()
            if type(event).__name__ == "DamageNotify":
                area = event.area
                self.times.append(now)
                self.areas.append((area.x, area.y, area.width, area.height))


def process_cpu_seconds(pid):
    """CPU time of every thread of a process, from the scheduler's nanosecond
    counters."""
    total = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


class Program:
    def __init__(self, binary, work, extra_env):
        self.work = work
        self.config = os.path.join(work, "config")
        os.makedirs(self.config, exist_ok=True)
        with open(os.path.join(self.config, "Sorvane.ini"), "wb") as f:
            f.write(bytes([SPEED, TONE & 0xFF, TONE >> 8, 0x05]))
        self.xvfb, self.display_name = start_xvfb()
        self.env = dict(os.environ)
        self.env.update(extra_env)
        self.env.update({"DISPLAY": self.display_name, "XDG_CONFIG_HOME": self.config,
                         "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8"})
        # The program picks the sound-server device itself; AUDIO=sdl makes
        # it use SDL's PulseAudio back-end instead, for comparison.
        self.env.pop("SDL_AUDIODRIVER", None)
        if os.environ.get("AUDIO") == "sdl":
            self.env.update({"SORVANE_AUDIO": "sdl", "SDL_AUDIODRIVER": "pulseaudio"})
        self.env.pop("WAYLAND_DISPLAY", None)
        self.binary = binary
        self.proc = None

    def start(self, *arguments):
        # A session of its own, as a program started from a desktop's menu
        # (see live_audio.sh).
        self.proc = subprocess.Popen([self.binary, *arguments], env=self.env, start_new_session=True)
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Sorvane"],
                             env=self.env, check=True, capture_output=True, text=True, timeout=30).stdout
        self.window = int(out.split()[0])
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window)], env=self.env, check=True,
                       timeout=30)
        self.keyboard = xdisplay.Display(self.display_name)

    def key(self, name, modifier=None):
        """Presses and releases a key; returns the monotonic time just before
        the press went to the X server."""
        d = self.keyboard
        code = d.keysym_to_keycode(XK.string_to_keysym(name))
        mod = d.keysym_to_keycode(XK.string_to_keysym(modifier)) if modifier else None
        if mod:
            xtest.fake_input(d, X.KeyPress, mod)
        t = time.monotonic()
        xtest.fake_input(d, X.KeyPress, code)
        d.sync()
        xtest.fake_input(d, X.KeyRelease, code)
        if mod:
            xtest.fake_input(d, X.KeyRelease, mod)
        d.sync()
        return t

    def cpu_seconds(self):
        return process_cpu_seconds(self.proc.pid)

    def thread_cpu(self):
        result = {}
        task_dir = f"/proc/{self.proc.pid}/task"
        for tid in os.listdir(task_dir):
            try:
                with open(f"{task_dir}/{tid}/comm") as f:
                    name = f.read().strip()
                with open(f"{task_dir}/{tid}/schedstat") as f:
                    result[f"{name}/{tid}"] = int(f.read().split()[0]) / 1e9
            except FileNotFoundError:
                pass
        return result

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)


class Staller:
    """Freezes the whole program with SIGSTOP for each of the given
    milliseconds in turn, 3 s apart, as a busy machine that does not
    schedule it would."""

    def __init__(self, pid, stalls_ms):
        self.pid = pid
        self.stalls_ms = stalls_ms
        self.times = []  # (start, milliseconds)
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        n = 0
        while self.running and self.stalls_ms:
            time.sleep(3.0)
            if not self.running:
                return
            ms = self.stalls_ms[n % len(self.stalls_ms)]
            self.times.append((time.monotonic(), ms))
            os.kill(self.pid, signal.SIGSTOP)
            time.sleep(ms / 1000)
            os.kill(self.pid, signal.SIGCONT)
            n += 1

    def stop(self):
        self.running = False
        self.thread.join(timeout=5)


class TickFloor:
    """A window with nothing but a 7 ms precise timer, on the program's own
    display and running beside it, so that its CPU share is measured over the
    same idle and sending spans, under the same load: the floor under the
    program's figures."""

    def __init__(self, binary, display_name):
        self.proc = subprocess.Popen([binary], env=dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb"),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)

    def cpu_seconds(self):
        return process_cpu_seconds(self.proc.pid)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class ServerEvents:
    """What happens to the PipeWire server while the program sends: a second
    client asking for 5 ms (pacat), which brings the graph's quantum to 256,
    and the PulseAudio service killed and started again (through the
    bench's script). Notes when each happened."""

    def __init__(self):
        self.client = None
        self.times = {}
        self.timers = []

    def start_client(self):
        self.client = subprocess.Popen(["pacat", "--playback", "--latency-msec=5", "--raw", "/dev/zero"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        self.times.setdefault("quantum_256", []).append(time.monotonic())

    def stop_client(self):
        if self.client is not None and self.client.poll() is None:
            self.client.terminate()
            self.client.wait(timeout=10)
            self.times.setdefault("quantum_back", []).append(time.monotonic())
        self.client = None

    def restart(self, script):
        self.times["killed"] = time.monotonic()
        ok = subprocess.run([script, "1.0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        self.times["back" if ok else "not_back"] = time.monotonic()

    def at(self, seconds, action, *arguments):
        timer = threading.Timer(seconds, action, arguments)
        timer.start()
        self.timers.append(timer)

    def stop(self):
        for timer in self.timers:
            timer.cancel()
            if timer.is_alive():
                timer.join()
        self.stop_client()


def peer_cpu(text, seconds_hint):
    """Plays the text with the peer program cw at the same speed and tone
    through the same server; returns its CPU share of a core while it played,
    or None when cw is not installed."""
    if shutil.which("cw") is None:
        return None
    wpm = SPEED * 60 // 50  # PARIS is 50 units
    proc = subprocess.Popen(["cw", "-s", "p", "-w", str(wpm), "-t", str(TONE)], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    start = time.monotonic()
    proc.stdin.write(text.encode() + b"\n")
    proc.stdin.close()
    cpu = 0.0
    while proc.poll() is None and time.monotonic() - start < seconds_hint * 2 + 10:
        try:
            total = 0
            for tid in os.listdir(f"/proc/{proc.pid}/task"):
                with open(f"/proc/{proc.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            cpu = max(cpu, total / 1e9)
        except (FileNotFoundError, ProcessLookupError):
            pass
        time.sleep(0.2)
    wall = time.monotonic() - start
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    return cpu / wall


def start_xvfb():
    for number in range(150, 200):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return xvfb, f":{number}"
            if xvfb.poll() is not None:
                break
            time.sleep(0.05)
    raise RuntimeError("no X display could be started")


def machine_busy():
    """(busy, total) jiffies of all cores since boot."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return sum(fields) - idle, sum(fields)


def server_latencies():
    """The sink's configured latency and the program's stream's buffer and
    sink latencies, in microseconds, as the server reports them."""
    found = {}
    sinks = subprocess.run(["pactl", "list", "sinks"], capture_output=True, text=True).stdout
    inputs = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    for line in sinks.splitlines():
        line = line.strip()
        if line.startswith("Latency:"):
            found["sink_configured"] = int(line.split("configured")[1].split()[0])
    for line in inputs.splitlines():
        line = line.strip()
        if line.startswith("Buffer Latency:"):
            found["stream_buffer"] = max(found.get("stream_buffer", 0), int(line.split()[2]))
        elif line.startswith("Sink Latency:"):
            found["stream_sink"] = max(found.get("stream_sink", 0), int(line.split()[2]))
    return found


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at < len(data):
        tag, size = struct.unpack_from("<4sI", data, at)
        if tag == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


# --------------------------------------------------------------------------
# Analysis


def marks(stream, start=0, end=None):
    """Runs of tone as (first, last + 1) sample of non-silence; silence
    shorter than MERGE samples does not split a run."""
    end = len(stream) if end is None else end
    found = []
    i = start
    while i < end:
        if stream[i] == SILENCE:
            i += 1
            continue
        first = i
        last = i
        while i < end:
            if stream[i] != SILENCE:
                last = i
                i += 1
            elif i - last > MERGE:
                break
            else:
                i += 1
        found.append((first, last + 1))
    return found


def align(reference, recorded, rec_start):
    """Walks the reference (the export) and the recording side by side from
    their first marks on. A run of silence only the recording has is an
    insertion; any other difference is a cut (samples lost or changed, as when
    the server runs dry and skips), after which the walk picks up again at the
    reference's next mark, found by its samples in the recording.
    Returns (reference marks, insertions as (reference position, length),
    cuts as reference positions, the recording's span of the text)."""
    ref_marks = marks(reference)
    i = ref_marks[0][0]
    # The text's first marks, found whole in the recording from a second
    # before the switch on (where the server's time base is uncertain, as
    # through PipeWire, a late keyboard mark would otherwise be taken for
    # the first); else the first sound after the switch.
    probe = reference[i:ref_marks[min(3, len(ref_marks) - 1)][1]]
    j = recorded.find(probe, max(0, rec_start - RATE))
    if j < 0:
        j = rec_start
        while j < len(recorded) and recorded[j] == SILENCE:
            j += 1
    first_j = j
    insertions = []
    cuts = []
    end = ref_marks[-1][1]
    block = 4096
    while i < end and j < len(recorded):
        if i + block <= end and reference[i:i + block] == recorded[j:j + block]:
            i += block
            j += block
            continue
        if reference[i] == recorded[j]:
            i += 1
            j += 1
            continue
        if recorded[j] == SILENCE:
            k = j
            while k < len(recorded) and recorded[k] == SILENCE:
                k += 1
            r = i
            while r < end and reference[r] == SILENCE:
                r += 1
            extra = (k - j) - (r - i)
            if extra > 0:
                insertions.append((r, extra))
                i, j = r, k
                continue
        cuts.append(i)
        # Pick up again at the first later mark that the recording has whole
        # together with the three after it (a dit alone is found anywhere).
        following = next((n for n, m in enumerate(ref_marks) if m[0] > i), None)
        found = -1
        while following is not None and following < len(ref_marks):
            start = ref_marks[following][0]
            stop = ref_marks[min(following + 3, len(ref_marks) - 1)][1]
            found = recorded.find(reference[start:stop], j, j + (start - i) + 10 * RATE)
            if found >= 0:
                break
            following += 1
        if found < 0:
            break
        i, j = start, found
    return ref_marks, insertions, cuts, (first_j, j)


def decode(stream, start, end):
    """Reads marks and gaps by their lengths, as a listener does."""
    runs = []
    i = start
    while i < end:
        # Any silence of 10 samples or more splits a mark here: a hole of a
        # few milliseconds is heard.
        if stream[i] == SILENCE:
            i += 1
            continue
        first = i
        last = i
        while i < end and (stream[i] != SILENCE or i - last <= 2):
            if stream[i] != SILENCE:
                last = i
            i += 1
        runs.append((first, last + 1))
    text = []
    symbol = ""
    for n, (first, last) in enumerate(runs):
        if n > 0:
            gap = first - runs[n - 1][1]
            if gap >= 2 * UNIT:
                text.append(LETTERS.get(symbol, "#"))
                symbol = ""
                if gap >= 5 * UNIT:
                    text.append(" ")
        symbol += "." if last - first < 2 * UNIT else "-"
    if symbol:
        text.append(LETTERS.get(symbol, "#"))
    return "".join(text)


def summary(values, unit="ms"):
    if not values:
        return "none"
    return f"mean {statistics.mean(values):.2f} {unit}, max {max(values):.2f} {unit} (n={len(values)})"


def run(args):
    """Runs the program and records; returns what the analysis needs."""
    work = tempfile.mkdtemp(prefix="sorvane-live-")
    text_path = os.path.join(work, "text.txt")
    with open(text_path, "w") as f:
        f.write(TEXT)
    program = Program(args.sorvane, work, {})
    export_path = os.path.join(work, "export.wav")
    subprocess.run([args.sorvane, "--wav", export_path, "--speed", str(SPEED), "--tone", str(TONE), text_path],
                   env=program.env, check=True, stdout=subprocess.DEVNULL)
    reference = read_wav(export_path)
    duration = len(reference) / RATE

    if args.graph_recorder:
        recorder = GraphRecorder(args.graph_recorder, args.source.removesuffix(".monitor"), work)
    else:
        recorder = Recorder(args.source, args.record_latency_ms)
    watcher = None
    floor = None
    run_info = {}
    events = ServerEvents()
    try:
        if args.quantum_client == "all":
            events.start_client()
        time.sleep(0.5)
        # The bare window first: the program's window then takes the focus.
        if args.tick_floor:
            floor = TickFloor(args.tick_floor, program.display_name)
        program.start(text_path)
        watcher = DamageWatcher(program.display_name, program.window)
        time.sleep(1.5)

        # Keyboard input: one E at a time, each well after the last has ended.
        key_times = []
        for _ in range(args.keys):
            key_times.append(program.key("e"))
            time.sleep(0.45)
        time.sleep(1.0)

        def cpu_now():
            """The bare window's CPU time, the program's, and the time."""
            return floor.cpu_seconds() if floor else 0, program.cpu_seconds(), time.monotonic()

        # Idle: keyboard input with nothing typed.
        threads_before = program.thread_cpu()
        floor0, cpu0, t0 = cpu_now()
        time.sleep(args.idle)
        floor1, cpu1, t1 = cpu_now()
        threads_idle = program.thread_cpu()

        # File input from the menu: Alt+D, F. The first second (the menu's
        # paints) is left out of the CPU figure.
        program.key("d", "Alt_L")
        time.sleep(0.3)
        switch_time = program.key("f")
        if args.quantum_client == "switch":
            events.at(duration / 3, events.start_client)
            events.at(2 * duration / 3, events.stop_client)
        if args.restart_service:
            events.at(duration / 2, events.restart, args.restart_service)
        time.sleep(1.0)
        server = server_latencies()
        staller = Staller(program.proc.pid, args.stall)
        machine2 = machine_busy()
        floor2, cpu2, t2 = cpu_now()
        time.sleep(max(1.0, duration - 1.5))
        floor3, cpu3, t3 = cpu_now()
        staller.stop()
        machine3 = machine_busy()
        threads_send = program.thread_cpu()
        time.sleep(max(0.0, switch_time + duration + 1.5 - time.monotonic()))
        run_info = {
            "key_times": key_times, "switch_time": switch_time, "server": server,
            "idle": [cpu1 - cpu0, t1 - t0], "send": [cpu3 - cpu2, t3 - t2],
            "machine": [(machine3[0] - machine2[0]) / (machine3[1] - machine2[1]) * os.cpu_count(),
                        os.getloadavg()[0]],
            "threads": {name: [threads_idle.get(name, 0) - threads_before.get(name, 0),
                               threads_send.get(name, 0) - threads_idle.get(name, 0)] for name in threads_send},
            "stalls": staller.times,
        }
        events.stop()
        run_info["server_events"] = events.times
        if floor:
            run_info["tick_floor_cpu"] = [(floor1 - floor0) / (t1 - t0), (floor3 - floor2) / (t3 - t2)]
    finally:
        events.stop()
        if floor:
            floor.stop()
        program.stop()
        recorder.stop()
        if watcher is not None:
            watcher.running = False
        shutil.rmtree(work, ignore_errors=True)
    if not args.no_peer:
        run_info["peer_cpu"] = peer_cpu(TEXT, duration)
    run_info["arrivals"] = recorder.arrivals
    run_info["graph_flags"] = getattr(recorder, "flags", [])
    run_info["graph_sizes"] = getattr(recorder, "sizes", [])
    run_info["paints"] = watcher.times if watcher else []
    run_info["paint_areas"] = watcher.areas if watcher else []
    return run_info, bytes(recorder.data), reference


def clock(arrivals):
    """The server's clock: (time of sample 0, samples per second). The sink
    plays slightly fast or slow against the system clock (the null sink
    rounds each block's duration down), so the rate is fitted to the
    arrivals; the earliest arrival against that line fixes the origin, so
    that a recorder scheduled late does not make the server look late."""
    ts = [t for t, _ in arrivals]
    ns = [n for _, n in arrivals]
    mean_t = statistics.mean(ts)
    mean_n = statistics.mean(ns)
    slope = sum((n - mean_n) * (t - mean_t) for t, n in arrivals) / sum((n - mean_n) ** 2 for n in ns)
    rate = 1.0 / slope
    return min(t - n / rate for t, n in arrivals), rate


def analyse(info, recorded, reference, verbose, args_view_max=15.0, view_per_cycle=False):
    """Prints the figures; returns the targets missed: every mark identical to
    the export's, no hole, an exact decode, added silence per character and
    per word gap at most 1 ms on average and 3 ms at most, a key press heard
    within 60 ms, every letter drawn after its first sample sounded and
    within args_view_max ms of it (letters heard while the program was
    frozen apart), and CPU while sending at most half the peer cw's."""
    origin, rate = clock(info["arrivals"])
    # The sink renders up to its configured latency ahead of playing, and the
    # monitor sees a sample when it is rendered: a sample is heard at the
    # latest that much after its earliest arrival.
    server = info.get("server", {})
    origin += server.get("sink_configured", 0) / 1e6
    key_times = info["key_times"]
    switch_time = info["switch_time"]
    duration = len(reference) / RATE

    def sample_at(t):
        return max(0, int(round((t - origin) * rate)))

    def time_of(n):
        return origin + n / rate

    if info.get("graph_sizes"):
        # The graph recorder stamps every buffer with its cycle's time: a
        # sample went through the sink at its buffer's cycle plus its place
        # in the buffer. A line fitted over the run would not do where the
        # quantum changes, as the resampler then hands on a little more or
        # less than the rate for a while.
        cycle_times = [t for t, _ in info["arrivals"]]
        cycle_firsts = [n for _, n in info["arrivals"]]

        def time_of(n):  # noqa: F811
            k = max(0, bisect.bisect_right(cycle_firsts, n) - 1)
            return cycle_times[k] + (n - cycle_firsts[k]) / RATE

        def sample_at(t):  # noqa: F811
            k = max(0, bisect.bisect_right(cycle_times, t) - 1)
            return max(0, cycle_firsts[k] + int(round((t - cycle_times[k]) * RATE)))

    missed = []
    print(f"text: {len(TEXT)} characters, {duration:.1f} s at speed {SPEED}, tone {TONE} Hz")

    # Keyboard: key press to the first sample of its mark at the server.
    latencies = []
    for n, t in enumerate(key_times):
        end = sample_at(key_times[n + 1]) if n + 1 < len(key_times) else sample_at(switch_time) - RATE
        found = marks(recorded, sample_at(t), end)
        if found:
            latencies.append((time_of(found[0][0] - 1) - t) * 1000)
    print(f"keyboard: key press to first mark sample: {summary(latencies)}; "
          f"{len(latencies)} of {len(key_times)} keys heard")
    if len(latencies) < len(key_times) or max(latencies, default=0) > 60:
        missed.append("key press to sound")

    # File input against the export.
    rec_start = sample_at(switch_time)
    ref_marks, insertions, cuts, (text_start, text_end) = align(reference, recorded, rec_start)
    resampled = text_end - text_start < len(reference) // 2
    if resampled:
        # A graph at another rate than the program's (PipeWire as shipped
        # runs at 48 kHz) resamples, so no sample is the export's: the text
        # is found by its marks, and read by their lengths.
        found = marks(recorded, rec_start)
        text_start, text_end = (found[0][0], found[-1][1]) if found else (rec_start, rec_start)
        insertions, cuts = [], []
        print("marks not compared sample by sample: the graph resamples the stream")
    holes = []
    added = {"element": [], "character": [], "word": []}
    identical = 0
    for k, (first, last) in enumerate(ref_marks):
        inside = [(position, length) for position, length in insertions if first < position < last]
        cut = [p for p in cuts if first <= p < last]
        # A server that ran dry plays silence, then skips what it missed: one
        # hole, with samples lost after it.
        for position, length in inside:
            holes.append(f"{length * 1000 / RATE:.1f} ms" + (" and a cut" if position in cut else ""))
        holes += ["a cut" for p in cut if p not in [position for position, _ in inside]]
        if not inside and not cut:
            identical += 1
        if k > 0:
            gap = first - ref_marks[k - 1][1]
            kind = "element" if gap < 2 * UNIT else "character" if gap < 5 * UNIT else "word"
            extra = sum(length for position, length in insertions if ref_marks[k - 1][1] <= position <= first)
            added[kind].append(extra * 1000 / RATE)
    if not resampled:
        print(f"marks identical to the export's: {identical} of {len(ref_marks)}")
    shown = ", ".join(holes[:10]) + (", ..." if len(holes) > 10 else "")
    if not resampled:
        print(f"holes inside marks: {len(holes)}" + (f" ({shown})" if holes else "")
              + (f"; samples lost at {len(cuts)} places" if cuts else ""))
    for kind in ("element", "character", "word"):
        if not resampled:
            print(f"added silence per {kind} gap: {summary(added[kind])}")
    # The walk against the export stops where samples were lost; the text is
    # read, and its letters timed, to its last mark all the same.
    tail = marks(recorded, text_start)
    if tail:
        text_end = max(text_end, tail[-1][1])
    played = marks(recorded, text_start, text_end)
    heard = decode(recorded, text_start, text_end)
    expected = " ".join(TEXT.split())
    print(f"decoded: {'exact' if heard == expected else 'DIFFERS: ' + repr(heard)}")
    if identical < len(ref_marks) and not resampled:
        missed.append("identical marks")
    if holes or cuts:
        missed.append("holes")
    if heard != expected:
        missed.append("decode")
    for kind in ("character", "word"):
        if added[kind] and (statistics.mean(added[kind]) > 1 or max(added[kind]) > 3):
            missed.append(f"added silence per {kind} gap")

    # The view against the sound: each letter's first sample at the server
    # against the paint nearest to it (a letter is painted once, when it is
    # heard; the paints of spaces lie between). Positive: drawn after it
    # sounded; negative: drawn before.
    paints = [t for t in info["paints"] if t > switch_time + 0.05]
    merged = []
    for t in paints:
        if not merged or t - merged[-1] > 0.003:
            merged.append(t)
    char_starts = []
    char_cycles = []  # ms: the graph's cycle that carried the letter's first sample
    arrivals = info["arrivals"]
    sizes = info.get("graph_sizes", [])
    firsts = [n for _, n in arrivals]
    previous_end = None
    for first, last in played:
        if previous_end is None or first - previous_end >= 2 * UNIT:
            char_starts.append(time_of(first - 1))
            k = bisect.bisect_right(firsts, first - 1) - 1
            char_cycles.append(sizes[k] * 1000 / RATE if sizes and 0 <= k < len(sizes) else None)
        previous_end = last
    # A letter that sounds while the program is frozen, or while it catches
    # up right after (the X events and timers of the stall), can only be
    # drawn once it runs again, and so can one that sounded just before the
    # freeze, less than the view's limit before it: those are counted apart,
    # by how long after the program resumed they were drawn.
    stalls = [(start, start + ms / 1000) for start, ms in info.get("stalls", [])]
    offsets = []
    offset_times = []
    offset_limits = []
    after_stalls = []
    again = []
    for s, cycle_ms in zip(char_starts, char_cycles):
        if not merged:
            break
        nearest = min(merged, key=lambda p: abs(p - s))
        # A letter played again after a restart was drawn the first time:
        # the paint nearest to it is another letter's.
        if min(char_starts, key=lambda c: abs(c - nearest)) != s:
            again.append(s)
            continue
        frozen = next((end for start, end in stalls if start - args_view_max / 1000 <= s <= end + CATCH_UP), None)
        if frozen is None:
            offsets.append((nearest - s) * 1000)
            offset_times.append(s)
            offset_limits.append(cycle_ms + 5 if view_per_cycle and cycle_ms else args_view_max)
        else:
            after_stalls.append((nearest - max(s, frozen)) * 1000)
    letters = sum(1 for ch in TEXT if ch != " ")
    if offsets:
        print(f"view after sound: mean {statistics.mean(offsets):.2f} ms, min {min(offsets):.2f} ms, "
              f"max {max(offsets):.2f} ms over {len(offsets)} of {letters} letters ({len(merged)} paints while sending)")
    else:
        print("view after sound: no paints seen")
    if offsets and verbose:
        latest = sorted(zip(offsets, offset_times), reverse=True)[:3]
        print("  latest letters: " + ", ".join(f"{ms:.1f} ms at {at - switch_time:.2f} s" for ms, at in latest))
        earliest = sorted(zip(offsets, offset_times))[:3]
        print("  earliest letters: " + ", ".join(f"{ms:.1f} ms at {at - switch_time:.2f} s" for ms, at in earliest))
    events = info.get("server_events", {})
    if view_per_cycle and offsets:
        view_by_quantum(offsets, offset_times, offset_limits, events)
    if again:
        print(f"letters sounding again, drawn when first heard: {len(again)}")
    if after_stalls:
        print(f"letters heard while the program was frozen: {len(after_stalls)}, drawn "
              f"{min(after_stalls):.2f} to {max(after_stalls):.2f} ms after it ran again")
    if not offsets or min(offsets) < -1 or any(ms > limit for ms, limit in zip(offsets, offset_limits)):
        missed.append("view against sound")
    if "killed" in events:
        restart_figures(events, recorded, played, merged, time_of, sample_at, text_start, text_end)

    idle_cpu, idle_wall = info["idle"]
    send_cpu, send_wall = info["send"]
    print(f"CPU idle: {idle_cpu / idle_wall * 100:.2f} % of a core over {idle_wall:.1f} s")
    print(f"CPU sending: {send_cpu / send_wall * 100:.2f} % of a core over {send_wall:.1f} s")
    if "machine" in info:
        busy, load = info["machine"]
        print(f"machine while sending: {busy:.2f} of {os.cpu_count()} cores busy (every process), "
              f"load average {load:.2f}")
    floor = info.get("tick_floor_cpu")
    if floor is not None:
        print(f"CPU of a bare window with the same 7 ms timer beside it: {floor[0] * 100:.2f} % of a core idle, "
              f"{floor[1] * 100:.2f} % while sending")
    peer = info.get("peer_cpu")
    if peer is not None:
        print(f"CPU of the peer cw playing the same text: {peer * 100:.2f} % of a core "
              f"(ratio {send_cpu / send_wall / peer:.2f})")
        if send_cpu / send_wall > 0.5 * peer:
            missed.append("CPU sending against the peer")
    for start, ms in info.get("stalls", []):
        print(f"stalled {ms} ms at {start - switch_time:.1f} s")
    # On PipeWire the recorder notes each buffer's graph cycle: a cycle that
    # came more than half a cycle late is the server's graph standing (its
    # sink plays nothing then), which no client can mend.
    if info.get("graph_flags"):
        arrivals = info["arrivals"]
        for (t0, n0), (t1, n1) in zip(arrivals, arrivals[1:]):
            expected = (n1 - n0) / RATE
            if t1 - t0 > 1.5 * expected > 0 and t1 > switch_time:
                print(f"the server's graph stood {(t1 - t0 - expected) * 1000:.1f} ms at {t0 - switch_time:.2f} s")
    if verbose:
        for name, (idle_part, send_part) in sorted(info["threads"].items()):
            print(f"  thread {name}: {idle_part * 1000:.1f} ms idle, {send_part * 1000:.1f} ms from then to "
                  "the end of sending")
        lags = sorted((t - n / rate - origin) * 1000 for t, n in info["arrivals"])
        print(f"  server clock: {rate:.1f} samples per second; latencies (us): {server}")
        print(f"  recorder arrival lag: median {lags[len(lags) // 2]:.1f} ms, "
              f"90% {lags[int(len(lags) * 0.9)]:.1f} ms, max {lags[-1]:.1f} ms, reads {len(lags)}")
    return missed


def view_by_quantum(offsets, times, limits, events):
    """The view's lag apart for each quantum the graph ran: before the second
    client, while it ran (256), and in the second after each change."""
    changes = events.get("quantum_256", []) + events.get("quantum_back", [])
    starts, backs = events.get("quantum_256", []), events.get("quantum_back", [])

    def phase(t):
        if any(c <= t < c + 1.0 for c in changes):
            return "within 1 s of a change"
        if any(s <= t and not any(s <= b <= t for b in backs) for s in starts):
            return "quantum 256"
        return "quantum 1024"

    groups = {}
    for ms, t, limit in zip(offsets, times, limits):
        groups.setdefault(phase(t), []).append((ms, limit))
    for name in ("quantum 1024", "quantum 256", "within 1 s of a change"):
        if name in groups:
            values = [ms for ms, _ in groups[name]]
            over = sum(1 for ms, limit in groups[name] if ms > limit)
            print(f"  view after sound, {name}: mean {statistics.mean(values):.2f} ms, min {min(values):.2f} ms, "
                  f"max {max(values):.2f} ms over {len(values)} letters; {over} later than a cycle + 5 ms")


def restart_figures(events, recorded, played, paints, time_of, sample_at, text_start, text_end):
    """What was heard and what was shown around the PulseAudio service's
    restart: the text decoded from the recording before the kill and after
    it, and the paints while nothing sounded (each would be a letter shown
    before it was heard)."""
    killed = events["killed"]
    back = events.get("back")
    print(f"restart: service killed at {killed:.2f}, answering again "
          + (f"{(back - killed) * 1000:.0f} ms later" if back else "never"))
    # The whole text as recorded (the walk against the export stops at the
    # outage); split where the sound came back, as a mark may be sounding at
    # the kill.
    played = marks(recorded, text_start)
    text_end = played[-1][1] if played else text_end
    after = [first for first, _ in played if first > sample_at(killed + 0.2)]
    split = after[0] if after else text_end
    before_text = decode(recorded, text_start, split)
    after_text = decode(recorded, split, text_end)
    print(f"  heard before the kill, last 20: {before_text[-20:]!r}; after the restart, first 20: "
          f"{after_text[:20]!r}")
    # Letters only: the outage may fall inside a word.
    before = "".join(before_text.split())
    after_letters = "".join(after_text.split())
    expected = "".join(TEXT.split())
    if before + after_letters == expected:
        print("  letters heard across the restart: every letter of the text, in order, none twice")
    elif before[:-1] + after_letters == expected:
        print(f"  letters heard across the restart: every letter of the text, in order, none twice, but for "
              f"the one the kill cut short: its start heard as {before[-1]!r}, then the letter whole after")
    else:
        print(f"  letters heard across the restart: DIFFERS: {before!r} + {after_letters!r}")
    if after:
        resumed = time_of(after[0] - 1)
        # A letter heard just before the kill is drawn a little after it.
        silent_paints = [t for t in paints if killed + 0.05 < t < resumed - 0.001]
        print(f"  sound again {(resumed - killed) * 1000:.0f} ms after the kill; paints while nothing "
              f"sounded: {len(silent_paints)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sorvane")
    parser.add_argument("--source", help="the sink's monitor")
    parser.add_argument("--keys", type=int, default=10, help="key presses in keyboard mode")
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle CPU measure")
    parser.add_argument("--record-latency-ms", type=int, default=10)
    parser.add_argument("--tick-floor", help="tick_floor: a window with nothing but the 7 ms timer")
    parser.add_argument("--graph-recorder", help="pw_monitor_recorder: the PipeWire graph's clock as time base")
    parser.add_argument("--save", help="keeps the run here (recording, export, timings)")
    parser.add_argument("--reanalyse", help="analyses a run saved with --save instead of running")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--stall", type=int, nargs="*", default=[],
                        help="freeze the program this many ms at a time, 3 s apart, while it sends")
    parser.add_argument("--no-peer", action="store_true", help="do not time the peer program cw")
    parser.add_argument("--view-per-cycle", action="store_true",
                        help="each letter may be drawn up to the graph's cycle then plus 5 ms after its sound")
    parser.add_argument("--quantum-client", choices=["all", "switch"],
                        help="a second client asking for 5 ms: all along, or over the middle third of the text")
    parser.add_argument("--restart-service", help="script that kills the PulseAudio service and starts it again")
    parser.add_argument("--view-max-ms", type=float, default=15.0,
                        help="how long after its first sample a letter may be drawn")
    args = parser.parse_args()

    if args.reanalyse:
        with open(os.path.join(args.reanalyse, "run.json")) as f:
            info = json.load(f)
        with open(os.path.join(args.reanalyse, "recording.raw"), "rb") as f:
            recorded = f.read()
        with open(os.path.join(args.reanalyse, "export.raw"), "rb") as f:
            reference = f.read()
    else:
        info, recorded, reference = run(args)
        if args.save:
            os.makedirs(args.save, exist_ok=True)
            with open(os.path.join(args.save, "run.json"), "w") as f:
                json.dump(info, f)
            with open(os.path.join(args.save, "recording.raw"), "wb") as f:
                f.write(recorded)
            with open(os.path.join(args.save, "export.raw"), "wb") as f:
                f.write(reference)
    missed = analyse(info, recorded, reference, args.verbose, args.view_max_ms, args.view_per_cycle)
    print("live audio: " + ("every target met" if not missed else "missed: " + ", ".join(missed)))
    return 0 if not missed else 1


if __name__ == "__main__":
    sys.exit(main())
