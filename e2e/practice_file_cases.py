#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Practice files with everything on, run for real: soft edges, noise,
spoken answers, chapters and tags, read back with ffprobe and ffmpeg as
players read them, and bad values refused before anything is made.

Usage: practice_file_cases.py PATH_TO_SORVANE
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys

from case_table import CaseFolder, expect, run_cases
from morse_envelope import mark_starts, read_morse, read_text_through_band, samples_of

BINARY = sys.argv[1]
# 40 words at speed 30 with their spoken answers: a little over two minutes.
TEXT = b"PARIS " * 40
HAVE_FFMPEG = shutil.which("ffprobe") is not None and shutil.which("ffmpeg") is not None


class Case(CaseFolder):
    def __init__(self, folder):
        super().__init__(folder, TEXT)

    def run(self, *arguments):
        result = subprocess.run([BINARY, *arguments], env=dict(os.environ, XDG_CONFIG_HOME=self.config),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.status = result.returncode
        self.err = result.stderr.decode("utf-8", "replace")
        self.out = result.stdout.decode("utf-8", "replace")
        return self

    def files(self):
        return sorted(set(os.listdir(self.dir)) - {".config", "lesson.txt"})


def probe(path):
    """The tags (format and stream tags together, names in lower case) and
    the duration in seconds that ffprobe reads."""
    result = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                             path], stdout=subprocess.PIPE, check=True)
    info = json.loads(result.stdout)
    tags = {}
    for part in [info["format"], *info["streams"]]:
        tags.update({name.lower(): value for name, value in part.get("tags", {}).items()})
    return tags, float(info["format"]["duration"])


def decodes_alone(path):
    """ffmpeg decodes the file by itself, without an error, into sound."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "s16le", "-ac", "1", "-"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode == 0 and not result.stderr and len(result.stdout) > 44100 * 2


# --- the cases -------------------------------------------------------------

def everything_into_mp3_chapters(c):
    if not HAVE_FFMPEG:
        return "skipped: ffprobe and ffmpeg missing (scripts/install_deps.sh --test installs them)"
    options = ["--speed", "30", "--edges", "4", "--noise", "12", "--speak", "--title", "Lesson 7"]
    c.run("--export", c.path("whole.mp3"), *options, c.input)
    expect(c.status == 0, c.err)
    _, whole = probe(c.path("whole.mp3"))
    os.unlink(c.path("whole.mp3"))
    c.run("--export", c.path("lesson.mp3"), *options, "--chapter", "1", c.input)
    expect(c.status == 0, c.err)
    names = c.files()
    expect(len(names) >= 2 and names == [f"lesson-{i:02}.mp3" for i in range(1, len(names) + 1)], names)
    total = 0.0
    for number, name in enumerate(names, 1):
        tags, duration = probe(c.path(name))
        expect(tags.get("title") == f"Lesson 7 ({number}/{len(names)})", f"{name}: {tags}")
        expect(tags.get("artist") == "Sorvane" and tags.get("album") == "Lesson 7", f"{name}: {tags}")
        expect(tags.get("track", "").split("/")[0] == str(number), f"{name}: {tags}")
        expect(decodes_alone(c.path(name)), f"{name} does not decode on its own")
        if number < len(names):
            expect(duration >= 60, f"{name} lasts {duration} s, less than its minute")
        total += duration
    # Each MP3 file may round its length up to a frame of 1,152 samples and
    # carries the encoder's delay, some two frames in all (0.052 s); each
    # chapter after the first adds its lead-in of a second.
    lead_ins = len(names) - 1
    expect(abs(total - lead_ins - whole) < 0.06 * len(names), f"chapters {total} s, whole {whole} s")


def linux_word_list_into_a_small_mp3(c):
    """A word list as written on Linux (LF line ends) with a portable call,
    prosigns and full-width letters typed by a Japanese input method, into a
    24 kbit/s MP3 at 20 WPM spaced to 10: read back, it is the same text at
    those speeds, within 1 %."""
    if not HAVE_FFMPEG:
        return "skipped: ffprobe and ffmpeg missing (scripts/install_deps.sh --test installs them)"
    words = "CQ\nJA1ABC/P\n{AR}\n\uff34\uff25\uff33\uff34\nDE\u3000{SK}\nQTH/7\n"
    with open(c.path("words.txt"), "w", encoding="utf-8") as text:
        text.write(words)
    c.run("--export", c.path("words.mp3"), "--wpm", "20", "--farnsworth-wpm", "10", "--lead-in", "1",
          "--bitrate", "24", "--tone", "800", c.path("words.txt"))
    expect(c.status == 0, c.err)
    text, unit, spacing, word_gaps = read_morse(c.path("words.mp3"), tone=800)
    expect(text == "CQ JA1ABC/P <AR> TEST DE <SK> QTH/7", f"read back as {text!r}")
    expect(abs(1.2 / unit - 20) <= 0.2, f"characters at {1.2 / unit:.2f} WPM, not 20")
    # The gaps of 10 WPM by the ARRL's formula: (60c - 37.2s) / (19cs) seconds.
    farnsworth = (60 * 20 - 37.2 * 10) / (19 * 20 * 10)
    expect(abs(spacing / farnsworth - 1) <= 0.01, f"spacing unit {spacing * 1000:.1f} ms, not {farnsworth * 1000:.1f}")
    # PARIS's word gap of 7 units, the default with --wpm, in spacing units.
    expect(all(abs(gap - 7) <= 0.1 for gap in word_gaps), f"word gaps {word_gaps}")


def band_conditions_still_decode(c):
    """Fading 10 dB deep, two other stations, static, a chirp, a drifting
    tone and an uneven hand in noise 16 dB down: heard through a CW filter,
    the wanted signal still reads back word for word, the printed text."""
    if not HAVE_FFMPEG:
        return "skipped: ffprobe and ffmpeg missing (scripts/install_deps.sh --test installs them)"
    c.run("--export", c.path("band.flac"), "--words", "--seed", "4", "--count", "300", "--wpm", "20",
          "--word-space", "7", "--tone", "700", "--qsb", "8,10", "--chirp", "20", "--pitch-drift", "5",
          "--noise", "16", "--qrm", "2", "--qrn", "0.2", "--fist", "10")
    expect(c.status == 0, c.err)
    heard = read_text_through_band(c.path("band.flac"), 700)
    expect(heard == c.out.strip(), f"read back as {heard!r}, sent {c.out.strip()!r}")


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


def a_deep_fade_in_noise_still_reads(c):
    """Noise only 10 dB down and a 10 dB fade: at the bottom of each fade the
    tone is as loud as the noise in 500 Hz. With static, a chirp and an
    uneven hand on top, the signal must still read back with at most three
    characters in a hundred wrong: the decoder errs where noise fills a gap
    or cuts a dah at the bottom of a fade (1.7 % here), as a listener
    does."""
    if not HAVE_FFMPEG:
        return "skipped: ffprobe and ffmpeg missing (scripts/install_deps.sh --test installs them)"
    c.run("--export", c.path("deep.flac"), "--words", "--seed", "11", "--count", "300", "--wpm", "20",
          "--word-space", "7", "--tone", "700", "--qsb", "8,10", "--chirp", "20", "--noise", "10", "--qrn", "0.2",
          "--fist", "10")
    expect(c.status == 0, c.err)
    heard, sent = read_text_through_band(c.path("deep.flac"), 700), c.out.strip()
    errors = edit_distance(heard, sent)
    expect(errors <= 3 * len(sent) / 100, f"{errors} of {len(sent)} characters wrong: read back as {heard!r}")


def an_uneven_hand_keeps_the_key(c):
    """--fist 10 spreads the marks and the gaps inside characters by 10 %
    (one standard deviation, within a tenth of it), and every character
    still starts where the key says: the key is the machine's, byte for
    byte."""
    if not HAVE_FFMPEG:
        return "skipped: ffprobe and ffmpeg missing (scripts/install_deps.sh --test installs them)"
    common = ["--words", "--seed", "3", "--count", "400", "--wpm", "20", "--word-space", "7", "--tone", "700"]
    c.run("--export", c.path("hand.wav"), *common, "--fist", "10", "--key", c.path("hand.vtt"))
    expect(c.status == 0, c.err)
    c.run("--export", c.path("machine.wav"), *common, "--key", c.path("machine.vtt"))
    expect(c.status == 0, c.err)
    # Byte for byte but for the lesson record's date, which a second may
    # pass between the two runs.
    def undated(path):
        with open(path, "rb") as key:
            return re.sub(rb" date=\S+", b"", key.read())
    expect(undated(c.path("hand.vtt")) == undated(c.path("machine.vtt")), "the key moved with the hand")
    samples, rate = samples_of(c.path("hand.wav"))
    marks = mark_starts(samples, rate, 700)
    lengths = [length for _, length in marks]
    split = (min(lengths) + max(lengths)) / 2
    means = {dah: statistics.mean([n for n in lengths if (n > split) == dah]) for dah in (False, True)}
    mark_spread = statistics.mean([(n / means[n > split] - 1) ** 2 for n in lengths]) ** 0.5
    unit = means[False]
    gaps = [marks[i + 1][0] - marks[i][0] - marks[i][1] for i in range(len(marks) - 1)]
    inside = [gap for gap in gaps if gap < 2 * unit]
    gap_spread = statistics.pstdev(inside) / statistics.mean(inside)
    for name, spread in (("marks", mark_spread), ("gaps inside characters", gap_spread)):
        expect(abs(spread - 0.10) <= 0.01, f"{name} spread by {spread * 100:.1f} %, not 10 %")


def tags_in_each_format(c):
    """Every format keeps the title, Japanese included, as players read it."""
    if not HAVE_FFMPEG:
        return "skipped: ffprobe missing"
    title = "Koch lesson 5 \u548c\u6587"
    for extension in ["wav", "flac", "ogg", "opus", "mp3"]:
        out = c.path("tagged." + extension)
        c.run("--export", out, "--speed", "30", "--title", title, c.input)
        expect(c.status == 0, c.err)
        tags, _ = probe(out)
        expect(tags.get("title") == title and tags.get("artist") == "Sorvane", f"{extension}: {tags}")
        expect("track" not in tags, f"{extension}: one file has no track number: {tags}")


def bad_values_create_nothing(c):
    rows = [
        (["--edges", "11"], "--edges"),
        (["--noise", "-20"], "--noise"),
        (["--noise", "loud"], "--noise"),
        (["--speak=xx-nothing"], "--speak"),
        # espeak-ng reads a voice as a file under its data: a path, a
        # variant's own file or a long name must not reach it.
        (["--speak=.."], "--speak"),
        (["--speak=!v/m1"], "--speak"),
        (["--speak=../../../../etc/hostname"], "--speak"),
        (["--speak=../../../../../../etc/passwd"], "--speak"),
        (["--speak=/usr/lib/x86_64-linux-gnu/espeak-ng-data/lang/gmw/en"], "--speak"),
        (["--speak=en+../../m1"], "--speak"),
        (["--speak=" + "a" * 1024], "--speak"),
        (["--speak="], "--speak"),
        (["--speak-pause", "2"], "--speak-pause"),
        (["--speak", "--speak-pause", "-1"], "--speak-pause"),
        (["--chapter", "0"], "--chapter"),
        (["--title="], "--title"),
    ]
    for extra, option in rows:
        c.run("--export", c.path("out.mp3"), "--chapter", "1", *extra, c.input)
        expect(c.status == 2, f"{extra}: exit {c.status}")
        expect(option in c.err.splitlines()[0], f"{extra}: {c.err!r}")
        expect(c.files() == [], f"{extra}: left {c.files()}")


def voices_are_what_speak_takes(c):
    c.run("--voices")
    expect(c.status == 0, c.err)
    identifiers = {line.split()[1] for line in c.out.splitlines() if len(line.split()) > 2}
    expect("gmw/en" in identifiers, f"English is not listed: {c.out[:400]!r}")
    expect("m3" in c.out.split("VARIANTS")[-1].split(), "variants are not listed")
    # A voice by its language, identifier, name or with a variant.
    for voice in ["en", "EN-US", "gmw/en", "English (Great Britain)", "en-us+m3"]:
        c.run("--export", c.path("spoken.wav"), "--speak=" + voice, c.input)
        expect(c.status == 0, f"{voice}: {c.err}")


CASES = [everything_into_mp3_chapters, linux_word_list_into_a_small_mp3, band_conditions_still_decode,
         a_deep_fade_in_noise_still_reads, an_uneven_hand_keeps_the_key, tags_in_each_format, bad_values_create_nothing, voices_are_what_speak_takes]


if __name__ == "__main__":
    sys.exit(run_cases(CASES, "sorvane-practice-", Case))
