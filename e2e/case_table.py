# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a table of end-to-end cases, each in a fresh folder, and reports
every case, so that one failure does not hide the others."""

import os
import tempfile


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
