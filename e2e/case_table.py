# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a table of end-to-end cases, each in a fresh folder, and reports
every case, so that one failure does not hide the others."""

import os
import resource
import tempfile

# nobody, as in the unit tests
ORDINARY_USER = 65534


class CaseFolder:
    """A case's own folder, with its own settings folder and a practice text
    lesson.txt holding text."""

    def __init__(self, folder, text):
        self.dir = folder
        self.config = os.path.join(folder, ".config")
        os.makedirs(self.config)
        self.input = self.path("lesson.txt")
        with open(self.input, "wb") as f:
            f.write(text)

    def path(self, name):
        return os.path.join(self.dir, name)


def run_cases(cases, prefix, make_case):
    """Calls each case with make_case(folder); a case returns an optional note
    and fails by raising. Prints a line per case and the plain count; returns
    the exit status."""
    failed = 0
    os.umask(0o022)
    for case in cases:
        with tempfile.TemporaryDirectory(prefix=prefix) as folder:
            try:
                note = case(make_case(folder))
                print(f"ok   {case.__name__}" + (f" ({note})" if note else ""))
            except Exception as error:  # a failed case must not hide the others
                failed += 1
                print(f"FAIL {case.__name__}: {error}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def limited(limit_file_size=None, ordinary=False):
    """A preexec function for a child: sets a file-size limit (ulimit -f) in
    bytes when asked, and drops root to the ordinary user when asked."""
    def setup():
        if limit_file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
        if ordinary:
            os.setgroups([])
            os.setgid(ORDINARY_USER)
            os.setuid(ORDINARY_USER)
    return setup


def read_terminal(leader, on_chunk=None):
    """Everything a child writes to the pseudo-terminal whose leader is
    given, until it closes; on_chunk(shown, chunk) sees each read first."""
    shown = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        if on_chunk:
            on_chunk(shown, chunk)
        shown += chunk
    return shown


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def read(path):
    with open(path, "rb") as f:
        return f.read()
