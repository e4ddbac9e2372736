#!/usr/bin/env python3
"""The command-line export run for real against every kind of output it may
meet: new and existing files, links, devices, FIFOs, standard output, files it
must not touch, a full disk, a closed standard output, and signals.

Each case prepares a fresh folder, runs the binary, and checks the exit
status, what it said, and what is left on disk.

Usage: export_cases.py PATH_TO_SORVANE
"""

import os
import pty
import signal
import stat
import subprocess
import sys
import tempfile
import time

BINARY = sys.argv[1]
TEXT = b"PARIS CQ"
IS_ROOT = os.geteuid() == 0


class Case:
    def __init__(self, folder):
        self.dir = folder
        self.config = os.path.join(folder, ".config")
        os.makedirs(self.config)
        self.input = self.path("lesson.txt")
        with open(self.input, "wb") as f:
            f.write(TEXT)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=0o644):
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.chmod(self.path(name), mode)
        return self.path(name)

    def run(self, *arguments, stdout=subprocess.PIPE, pass_fds=(), preexec=None):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config)
        result = subprocess.run([BINARY, *arguments], env=env, stdout=stdout, stderr=subprocess.PIPE,
                                timeout=120, pass_fds=pass_fds, preexec_fn=preexec)
        self.status = result.returncode
        self.out = result.stdout or b""
        self.err = result.stderr.decode("utf-8", "replace")
        return self

    def export(self, output, *extra):
        return self.run("--wav", output, "--speed", "30", *extra, self.input)

    def leftovers(self, *expected):
        """Names in the folder beyond the input and the expected ones."""
        names = set(os.listdir(self.dir)) - {"lesson.txt", ".config", *expected}
        return sorted(names)


def reference_wav(case):
    case.export(case.path("reference.wav"))
    assert case.status == 0, case.err
    with open(case.path("reference.wav"), "rb") as f:
        data = f.read()
    os.unlink(case.path("reference.wav"))
    return data


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- the cases -------------------------------------------------------------

def new_file(c):
    wav = reference_wav(c)
    c.export(c.path("out.wav"))
    expect(c.status == 0 and read(c.path("out.wav")) == wav, "a new file holds the recording")
    expect(c.leftovers("out.wav") == [], f"left behind: {c.leftovers('out.wav')}")


def output_is_the_input(c):
    c.export(c.input)
    expect(c.status == 1 and "practice text file itself" in c.err, c.err)
    expect(read(c.input) == TEXT, "the practice text is intact")


def hard_link_to_the_input(c):
    os.link(c.input, c.path("out.wav"))
    c.export(c.path("out.wav"))
    expect(c.status == 1 and read(c.input) == TEXT, c.err)


def symlink_to_the_input(c):
    os.symlink("lesson.txt", c.path("out.wav"))
    c.export(c.path("out.wav"))
    expect(c.status == 1 and read(c.input) == TEXT, c.err)


def read_only_output(c):
    c.write("out.wav", b"keep me", 0o444)
    c.export(c.path("out.wav"))
    expect(c.status == 1 and "read-only" in c.err, c.err)
    expect(read(c.path("out.wav")) == b"keep me", "a read-only file is untouched, even for root")
    expect(stat.S_IMODE(os.stat(c.path("out.wav")).st_mode) == 0o444, "mode kept")


def existing_output_keeps_its_mode(c):
    c.write("out.wav", b"old", 0o600)
    c.export(c.path("out.wav"))
    expect(c.status == 0, c.err)
    expect(stat.S_IMODE(os.stat(c.path("out.wav")).st_mode) == 0o600, "mode 600 kept")
    expect(read(c.path("out.wav"))[:4] == b"RIFF", "replaced by the recording")


def symlinked_output(c):
    wav = reference_wav(c)
    c.write("real.wav", b"old")
    os.symlink("real.wav", c.path("out.wav"))
    c.export(c.path("out.wav"))
    expect(c.status == 0 and os.path.islink(c.path("out.wav")), c.err)
    expect(read(c.path("real.wav")) == wav, "the link's target holds the recording")


def dangling_symlink(c):
    os.symlink("made.wav", c.path("out.wav"))
    c.export(c.path("out.wav"))
    expect(c.status == 0 and os.path.islink(c.path("out.wav")), c.err)
    expect(read(c.path("made.wav"))[:4] == b"RIFF", "the target is created")


def long_name(c):
    name = "n" * 251 + ".wav"
    c.export(c.path(name))
    expect(c.status == 0 and read(c.path(name))[:4] == b"RIFF", c.err)
    expect(c.leftovers(name) == [], f"left behind: {c.leftovers(name)}")


def device_node(c):
    if not IS_ROOT:
        return "skipped: making a device node needs root"
    os.mknod(c.path("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    c.export(c.path("null"))
    expect(c.status == 0, c.err)
    expect(stat.S_ISCHR(os.lstat(c.path("null")).st_mode), "the device node stays a device")
    expect(c.leftovers("null") == [], f"left behind: {c.leftovers('null')}")


def full_device(c):
    if not IS_ROOT:
        return "skipped: making a device node needs root"
    os.mknod(c.path("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    c.export(c.path("full"))
    expect(c.status == 1 and "disk is full" in c.err, c.err)
    expect("Tessaly" not in c.err and "Error@" not in c.err, f"no device message: {c.err}")
    expect(stat.S_ISCHR(os.lstat(c.path("full")).st_mode), "the device node stays a device")


def fifo(c):
    wav = reference_wav(c)
    os.mkfifo(c.path("fifo"))
    with open(c.path("received"), "wb") as sink:
        reader = subprocess.Popen(["cat", c.path("fifo")], stdout=sink)
        c.export(c.path("fifo"))
        reader.wait(timeout=60)
    received = read(c.path("received"))
    expect(c.status == 0 and received == wav, f"the reader gets the recording: {c.err}")
    expect(stat.S_ISFIFO(os.lstat(c.path("fifo")).st_mode), "the FIFO stays")


def standard_output(c):
    wav = reference_wav(c)
    c.export("-")
    expect(c.status == 0 and c.out == wav, c.err)


def answer_key_to_a_closed_stdout(c):
    def close_stdout():
        os.close(1)
    c.run("--wav", c.path("r.wav"), "--speed", "30", "--random", stdout=None, preexec=close_stdout)
    expect(c.status == 1 and "answer key" in c.err, f"{c.status}: {c.err}")


def answer_key_to_a_full_stdout(c):
    with open("/dev/full", "wb") as full:
        c.run("--wav", c.path("r.wav"), "--speed", "30", "--random", stdout=full)
    expect(c.status == 1 and "answer key" in c.err, f"{c.status}: {c.err}")


def too_long_is_refused_up_front(c):
    c.write("long.txt", b"0" * 65535)
    started = time.monotonic()
    c.run("--wav", c.path("out.wav"), "--speed", "3", c.path("long.txt"))
    expect(c.status == 1 and "too long" in c.err and "bytes" in c.err, c.err)
    expect(time.monotonic() - started < 10, "refused before rendering")
    expect(c.leftovers("long.txt") == [], f"left behind: {c.leftovers('long.txt')}")


def stopped_by_a_signal(c):
    c.write("long.txt", b"0" * 20000)
    env = dict(os.environ, XDG_CONFIG_HOME=c.config)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        process = subprocess.Popen([BINARY, "--wav", c.path("out.wav"), "--speed", "5", c.path("long.txt")],
                                   env=env, stderr=subprocess.PIPE)
        # Wait until the temporary file has grown, then stop the export.
        deadline = time.monotonic() + 30
        while not [n for n in os.listdir(c.dir) if n.startswith(".out.wav.")] and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.2)
        process.send_signal(number)
        process.communicate(timeout=30)
        expect(process.returncode == 128 + number, f"{number.name}: exit {process.returncode}")
        expect(c.leftovers("long.txt") == [], f"{number.name} left {c.leftovers('long.txt')}")


def progress_on_a_terminal_only(c):
    c.write("long.txt", b"E" * 3000)
    c.run("--wav", c.path("a.wav"), "--speed", "30", c.path("long.txt"))
    expect(c.status == 0 and "characters" not in c.err, f"no progress off a terminal: {c.err!r}")

    leader, follower = pty.openpty()
    env = dict(os.environ, XDG_CONFIG_HOME=c.config)
    process = subprocess.Popen([BINARY, "--wav", c.path("b.wav"), "--speed", "30", c.path("long.txt")],
                               env=env, stderr=follower)
    os.close(follower)
    shown = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    process.wait(timeout=60)
    os.close(leader)
    expect(process.returncode == 0, "export on a terminal")
    expect(b"3001/3001 characters (100%)" in shown, f"progress shown: {shown[-200:]!r}")
    expect(shown.endswith(b"\r\x1b[K"), "the line is cleared at the end")


CASES = [new_file, output_is_the_input, hard_link_to_the_input, symlink_to_the_input, read_only_output,
         existing_output_keeps_its_mode, symlinked_output, dangling_symlink, long_name, device_node,
         full_device, fifo, standard_output, answer_key_to_a_closed_stdout, answer_key_to_a_full_stdout,
         too_long_is_refused_up_front, stopped_by_a_signal, progress_on_a_terminal_only]


def main():
    failed = 0
    os.umask(0o022)
    for case in CASES:
        with tempfile.TemporaryDirectory(prefix="sorvane-export-") as folder:
            try:
                note = case(Case(folder))
                print(f"ok   {case.__name__}" + (f" ({note})" if note else ""))
            except Exception as error:  # a failed case must not hide the others
                failed += 1
                print(f"FAIL {case.__name__}: {error}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
