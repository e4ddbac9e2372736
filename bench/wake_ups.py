#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How often the real program wakes and how much CPU it takes, idle and while
sending, beside the peer program cw sending the same text and beside another
build of the program (the one before a change, say).

Run by bench/wake_ups.sh, which starts the private sound server. For each
program given: start it under Xvfb in keyboard input with nothing typed and
measure IDLE seconds (none when 0); then, for each speed, start it with a text of PARIS
repeated, switch to file input (Alt+D, F) and measure SEND seconds of the
sending; after the last speed, measure again once the text has played out.
cw plays the same text at the same speed (units per second x 60 / 50 words
per minute) through the same server, measured over the same span.

With --sdl DRIVER each program is measured at rest on the SDL device too
(SORVANE_AUDIO=sdl with that SDL driver: dummy or disk, which have no
thread of their own, or pulseaudio, on the private server): IDLE seconds
with nothing typed, then AFTER seconds once a text of SDL_TEXT seconds at
the last speed has played out and the device has rested (its audio thread
gone; at most 5 s more).

Wake-ups are the voluntary context switches of all the process's threads
(/proc/PID/task/*/status): each is a thread that went to sleep and so woke
once. CPU is the scheduler's run time of all threads (schedstat), as a share
of one core.

Usage: wake_ups.py --program LABEL=BIN [--program LABEL=BIN ...]
       [--speeds 5,20,30] [--idle 60] [--send 20] [--after 20] [--runs 1]
       [--sdl dummy]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_audio_analyse import Program  # noqa: E402

TONE = 800
# Seconds of text sent on the SDL device before it is measured at rest.
SDL_TEXT = 5


def thread_counts(pid):
    """(voluntary context switches, CPU seconds) of each thread of pid now,
    by name and id."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        result[f"{name}/{tid}"] = (int(line.split()[1]), cpu)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return result


def measure(pid, seconds):
    """Wake-ups per second and CPU share of pid over the next seconds, summed
    over its threads: what each did in the span (all of it for a thread that
    started in it). A thread that ended in the span takes its count with it
    (Qt ends an idle pooled thread after 30 s), so its last few are missed;
    VERBOSE names such threads and prints each thread's figures."""
    threads0 = thread_counts(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    threads1 = thread_counts(pid)
    wall = time.monotonic() - t0
    wakes = 0
    cpu = 0.0
    for name, (count, seconds_run) in sorted(threads1.items()):
        count0, cpu0 = threads0.get(name, (0, 0.0))
        wakes += count - count0
        cpu += seconds_run - cpu0
        if os.environ.get("VERBOSE"):
            print(f"    {name}: {(count - count0) / wall:.1f} wake-ups/s, {(seconds_run - cpu0) / wall * 100:.3f} % CPU",
                  file=sys.stderr)
    if os.environ.get("VERBOSE"):
        for name in sorted(set(threads0) - set(threads1)):
            print(f"    {name}: ended in the span", file=sys.stderr)
    return wakes / wall, cpu / wall, wakes, wall


def practice_text(speed, seconds):
    """PARIS and a space (50 units) often enough to sound seconds at speed."""
    words = int(seconds * speed / 50) + 2
    return " ".join(["PARIS"] * words)


def start_program(binary, work, speed, text_path=None, env=None):
    program = Program(binary, work, {})
    # Program takes SDL_AUDIODRIVER out of what it is given.
    program.env.update(env or {})
    with open(os.path.join(program.config, "Sorvane.ini"), "wb") as f:
        f.write(bytes([speed, TONE & 0xFF, TONE >> 8, 0x05]))
    if text_path:
        program.start(text_path)
    else:
        program.start()
    return program


def wait_for_no_thread(pid, prefix, seconds):
    """Waits at most seconds until no thread of pid has a name starting with
    prefix: an SDL device that rests ends its audio thread, whose count would
    otherwise end in the span and be missed."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        names = [name.split("/")[0] for name in thread_counts(pid)]
        if not any(name.startswith(prefix) for name in names):
            return
        time.sleep(0.1)


def sdl_env(driver):
    return {"SORVANE_AUDIO": "sdl", "SDL_AUDIODRIVER": driver, "SDL_DISKAUDIOFILE": os.devnull}


def send_text(program, text, speed):
    """Switches to file input; returns when the text, given to the program at
    its start, will have played out, on the monotonic clock."""
    time.sleep(1.0)
    program.key("d", "Alt_L")
    time.sleep(0.3)
    switched = program.key("f")
    # The text at 50 units a word, and the space file input puts first.
    return switched + (len(text.split()) * 50 + 7) / speed


def run_sdl(label, binary, args, results):
    """The program on the SDL device: at rest from its start, and at rest
    once a short text has played out."""
    work = tempfile.mkdtemp(prefix="sorvane-wake-sdl-")
    env = sdl_env(args.sdl)
    try:
        if args.idle > 0:
            program = start_program(binary, work, args.speeds[-1], env=env)
            try:
                time.sleep(2.0)
                results.append((label, f"SDL {args.sdl}: idle, nothing typed", *measure(program.proc.pid, args.idle)))
            finally:
                program.stop()
        if args.after > 0:
            speed = args.speeds[-1]
            text_path = os.path.join(work, "text.txt")
            text = practice_text(speed, SDL_TEXT)
            with open(text_path, "w") as f:
                f.write(text)
            program = start_program(binary, work, speed, text_path, env=env)
            try:
                ends = send_text(program, text, speed)
                time.sleep(max(0.0, ends + 2.0 - time.monotonic()))
                wait_for_no_thread(program.proc.pid, "SDLAudio", 5.0)
                results.append((label, f"SDL {args.sdl}: idle, text played out",
                                *measure(program.proc.pid, args.after)))
            finally:
                program.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_program(label, binary, args, results):
    work = tempfile.mkdtemp(prefix="sorvane-wake-")
    try:
        if args.idle > 0:
            program = start_program(binary, work, args.speeds[0])
            try:
                time.sleep(2.0)
                results.append((label, "idle, keyboard input, nothing typed",
                                *measure(program.proc.pid, args.idle)))
            finally:
                program.stop()
        for n, speed in enumerate(args.speeds):
            text_path = os.path.join(work, f"text{speed}.txt")
            text = practice_text(speed, args.send + 2)
            with open(text_path, "w") as f:
                f.write(text)
            program = start_program(binary, work, speed, text_path)
            try:
                ends = send_text(program, text, speed)
                time.sleep(1.0)
                results.append((label, f"sending at speed {speed}", *measure(program.proc.pid, args.send)))
                if n == len(args.speeds) - 1 and args.after > 0:
                    # The rest of the text, then a margin.
                    time.sleep(max(0.0, ends + 2.0 - time.monotonic()))
                    results.append((label, "idle, text played out", *measure(program.proc.pid, args.after)))
            finally:
                program.stop()
            if shutil.which("cw") and label == args.programs[0][0]:
                results.append(("cw", f"sending at speed {speed}", *peer(text, speed, args.send)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def peer(text, speed, seconds):
    """cw playing text at speed; wake-ups and CPU over seconds of it, from
    the second second on."""
    wpm = speed * 60 // 50
    proc = subprocess.Popen(["cw", "-s", "p", "-w", str(wpm), "-t", str(TONE)], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        proc.stdin.write(text.encode() + b"\n")
        proc.stdin.close()
        time.sleep(2.0)
        return measure(proc.pid, seconds)
    finally:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", action="append", required=True, help="LABEL=BIN")
    parser.add_argument("--speeds", default="5,20,30")
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--send", type=float, default=20.0)
    parser.add_argument("--after", type=float, default=20.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--sdl", help="also measure the SDL device at rest with this SDL driver")
    args = parser.parse_args()
    args.programs = [tuple(p.split("=", 1)) for p in args.program]
    args.speeds = [int(s) for s in args.speeds.split(",")]
    for run in range(args.runs):
        results = []
        for label, binary in args.programs:
            run_program(label, os.path.realpath(binary), args, results)
            if args.sdl:
                run_sdl(label, os.path.realpath(binary), args, results)
        print(f"run {run + 1} of {args.runs} ({os.cpu_count()} cores, load {os.getloadavg()[0]:.2f})")
        print(f"  {'program':<10} {'what':<40} {'wake-ups/s':>10} {'CPU %':>7}  wake-ups in the span")
        for label, what, rate, cpu, wakes, wall in results:
            print(f"  {label:<10} {what:<40} {rate:>10.1f} {cpu * 100:>7.2f}  {wakes} in {wall:.0f} s")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
