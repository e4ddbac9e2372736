#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real sorvane binary started while the sound server is frozen.

A private PulseAudio is started and stopped with SIGSTOP: it accepts
connections and never answers. The window (on Qt's offscreen platform)
waits for it at start, first through the sound-server device and then
through SDL's own drivers; SIGTERM sent during either wait ends the program
cleanly, with the settings saved, while the server is still frozen.

Usage: frozen_server_cases.py PATH_TO_SORVANE
Exits 77 (skipped) where pulseaudio is not installed.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The settings a first run saves: speed 7, 800 Hz, letters and spaces.
DEFAULT_SETTINGS = b"\x07\x20\x03\x05"


def start_server(folder, sink_format="u8"):
    socket = os.path.join(folder, "pulse.sock")
    env = dict(os.environ, PULSE_RUNTIME_PATH=os.path.join(folder, "runtime"),
               PULSE_STATE_PATH=os.path.join(folder, "state"), PULSE_SERVER="unix:" + socket)
    server = subprocess.Popen(
        ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--disable-shm=yes",
         "-L", f"module-null-sink sink_name=test format={sink_format} channels=1 rate=44100",
         "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return server, env
        time.sleep(0.05)
    server.kill()
    raise RuntimeError("the private sound server did not start")


def run_case(binary, name, signal_after):
    folder = tempfile.mkdtemp(prefix=f"sorvane-frozen-{name}-")
    server = None
    app = None
    try:
        server, server_env = start_server(folder)
        config = os.path.join(folder, "config")
        os.makedirs(config)
        env = dict(server_env, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen", LANG="C.UTF-8")
        for name_ in ("SORVANE_AUDIO", "SDL_AUDIODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SINK"):
            env.pop(name_, None)
        server.send_signal(signal.SIGSTOP)
        app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(signal_after)
        if app.poll() is not None:
            return f"{name}: the program ended by itself ({app.returncode})"
        app.send_signal(signal.SIGTERM)
        try:
            _, stderr = app.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            return f"{name}: SIGTERM was not honoured while the server was frozen"
        if app.returncode != 0:
            return f"{name}: exit status {app.returncode}: {stderr.decode(errors='replace')}"
        try:
            with open(os.path.join(config, "Sorvane.ini"), "rb") as f:
                saved = f.read()
        except FileNotFoundError:
            saved = None
        if saved != DEFAULT_SETTINGS:
            return f"{name}: the settings were not saved on the way out ({saved!r})"
        return None
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        if server is not None:
            server.send_signal(signal.SIGCONT)
            server.kill()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if shutil.which("pulseaudio") is None or shutil.which("pactl") is None:
        print("skipped: pulseaudio is not installed")
        return 77
    binary = sys.argv[1]
    # The sound-server device waits first (3 s), then SDL's start (3 s).
    cases = [("sigterm_while_the_server_device_waits", 1.0), ("sigterm_while_sdl_waits", 4.5)]
    failures = [error for error in (run_case(binary, name, after) for name, after in cases) if error]
    for failure in failures:
        print("FAIL", failure)
    for name, _ in cases:
        if not any(failure.startswith(name + ":") for failure in failures):
            print("ok", name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
