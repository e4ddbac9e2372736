#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the toolbar strip and the icons of Sorvane as PNG files.

Pixel art on the classic 16-colour palette, with a transparent background.
Only the standard library is used, and the output is byte-for-byte the same on
every run, so the PNG files in src/res/images/ can be regenerated and diffed:

    python3 tools/draw_images.py            # writes into src/res/images/
    python3 tools/draw_images.py OUT_DIR
"""

import math
import os
import struct
import sys
import zlib

PALETTE = {
    ".": (0, 0, 0, 0),  # transparent
    "k": (0, 0, 0, 255),  # black
    "r": (128, 0, 0, 255),  # dark red
    "g": (0, 128, 0, 255),  # dark green
    "y": (128, 128, 0, 255),  # olive
    "b": (0, 0, 128, 255),  # navy
    "m": (128, 0, 128, 255),  # purple
    "c": (0, 128, 128, 255),  # teal
    "s": (192, 192, 192, 255),  # silver
    "d": (128, 128, 128, 255),  # grey
    "R": (255, 0, 0, 255),  # red
    "G": (0, 255, 0, 255),  # green
    "Y": (255, 255, 0, 255),  # yellow
    "B": (0, 0, 255, 255),  # blue
    "M": (255, 0, 255, 255),  # magenta
    "C": (0, 255, 255, 255),  # cyan
    "w": (255, 255, 255, 255),  # white
}


class Canvas:
    """A grid of palette letters, drawn on by the helpers below."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [["."] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.pixels[y][x]
        return "."

    def grid(self, x0, y0, rows):
        """Copies a picture given as strings; '.' leaves the pixel alone."""
        for dy, row in enumerate(rows):
            for dx, colour in enumerate(row):
                if colour != ".":
                    self.put(x0 + dx, y0 + dy, colour)

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, fill, border="k"):
        self.rect(x0, y0, x1, y1, border)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def stroke(self, points, width, colour):
        """A thick polyline: every pixel whose centre lies within width / 2
        of one of the segments."""
        half = width / 2.0
        for y in range(self.height):
            for x in range(self.width):
                px, py = x + 0.5, y + 0.5
                for (ax, ay), (bx, by) in zip(points, points[1:]):
                    if distance_to_segment(px, py, ax, ay, bx, by) <= half:
                        self.put(x, y, colour)
                        break

    def outline(self, inside, colour):
        """Rings every pixel of colour `inside` with `colour` where it touches
        the transparent background (eight neighbours)."""
        marks = []
        for y in range(self.height):
            for x in range(self.width):
                if self.pixels[y][x] != ".":
                    continue
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        if self.get(x + dx, y + dy) == inside:
                            marks.append((x, y))
        for x, y in marks:
            self.put(x, y, colour)

    def paste(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                self.put(x0 + x, y0 + y, other.pixels[y][x])

    def rgba_rows(self):
        return [b"".join(bytes(PALETTE[c]) for c in row) for row in self.pixels]


def distance_to_segment(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    length2 = vx * vx + vy * vy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / length2))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def write_png(path, canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# --- Toolbar buttons, 16 x 15 each ----------------------------------------


def button_open():
    """An open folder, and an arrow swinging into it."""
    c = Canvas(16, 15)
    c.grid(0, 0, [
        "................",
        "..........kkk...",
        ".........k...k.k",
        "..............kk",
        ".kkkk........kkk",
        "kwwwwk..........",
        "kwYYYYkkkkkkk...",
        "kwYYYYYYYYYYk...",
        "kwYYYYYYYYYYk...",
        "kwYYkkkkkkkkkkkk",
        "kwYkYYYYYYYYYYk.",
        "kwkYYYYYYYYYYk..",
        "kkyyyyyyyyyyk...",
        "kkkkkkkkkkkk....",
        "................",
    ])
    return c


def button_keyboard():
    """A key cap with a blue letter A."""
    c = Canvas(16, 15)
    c.grid(0, 0, [
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kwwwwwwwwwwwsk.",
        ".kwssssssssssdk.",
        ".kwsssssBBsssdk.",
        ".kwssssBBBBssdk.",
        ".kwsssBBssBBsdk.",
        ".kwsssBBssBBsdk.",
        ".kwsssBBBBBBsdk.",
        ".kwsssBBssBBsdk.",
        ".kwsssBBssBBsdk.",
        ".kwssssssssssdk.",
        ".ksddddddddddddk",
        ".kkkkkkkkkkkkkk.",
        "................",
    ])
    return c


def button_file_input():
    """A stack of three pages; the front one carries lines of text."""
    c = Canvas(16, 15)
    c.frame(7, 0, 14, 9, "w")
    c.frame(4, 2, 11, 11, "w")
    c.frame(1, 4, 8, 14, "w")
    for y in (6, 8, 10, 12):
        c.rect(3, y, 6, y, "d")
    return c


def button_random():
    """Rows of coloured dots and dashes."""
    c = Canvas(16, 15)
    rows = [
        (1, "R", "-.-."),
        (5, "g", ".--."),
        (9, "B", "--.-"),
        (13, "m", ".-.."),
    ]
    for y, colour, code in rows:
        x = 1
        for sign in code:
            length = 4 if sign == "-" else 2
            c.rect(x, y, x + length - 1, y + 1, colour)
            x += length + 1
    return c


def button_settings():
    """A yellow cube."""
    c = Canvas(16, 15)
    c.grid(0, 0, [
        "................",
        ".....kkkkkkkkkk.",
        "....kwwwwwwwwkk.",
        "...kwYYYYYYYkyk.",
        "..kwYYYYYYYkyyk.",
        ".kkkkkkkkkkyyyk.",
        ".kYYYYYYYYkyyyk.",
        ".kYYYYYYYYkyyyk.",
        ".kYYYYYYYYkyyyk.",
        ".kYYYYYYYYkyyyk.",
        ".kYYYYYYYYkyyk..",
        ".kYYYYYYYYkyk...",
        ".kYYYYYYYYkk....",
        ".kkkkkkkkkk.....",
        "................",
    ])
    return c


def button_about():
    """A yellow question mark with a black rim."""
    c = Canvas(16, 15)
    c.grid(0, 0, [
        "................",
        "................",
        "......YYYY......",
        ".....YYYYYY.....",
        "....YYY..YYY....",
        "....YY....YY....",
        "..........YY....",
        ".........YYY....",
        "........YYY.....",
        ".......YYY......",
        ".......YY.......",
        "................",
        ".......YY.......",
        ".......YY.......",
        "................",
    ])
    c.outline("Y", "k")
    return c


def toolbar_strip():
    buttons = [button_open(), button_keyboard(), button_file_input(), button_random(),
               button_settings(), button_about()]
    strip = Canvas(16 * len(buttons), 15)
    for i, button in enumerate(buttons):
        strip.paste(button, 16 * i, 0)
    return strip


# --- Icons ------------------------------------------------------------------


def morse_bar(c, x0, y0, x1, y1, rows, dot, dash, gap):
    """A green bar from (x0, y0) to (x1, y1) with rows of red Morse signs.
    `rows` pairs a baseline y with a Morse string."""
    c.frame(x0, y0, x1, y1, "G", "g")
    for y, code in rows:
        width = sum(dash if s == "-" else dot for s in code) + gap * (len(code) - 1)
        x = x0 + (x1 - x0 + 1 - width) // 2
        for sign in code:
            length = dash if sign == "-" else dot
            c.rect(x, y, x + length - 1, y + max(dot // 2, 1) - (0 if dot > 1 else 1), "R")
            x += length + gap


def app_icon(size):
    """Blue C and W above a green bar that spells them in Morse, drawn on a
    32-pixel grid scaled to size (32 and up)."""
    k = size / 32.0
    c = Canvas(size, size)
    # C: a thick ring open to the right.
    cx, cy, outer, inner = 8.0 * k, 10.0 * k, 7.6 * k, 4.2 * k
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            if inner <= r <= outer and not (dx > 0 and abs(dy) < dx * 0.9):
                c.put(x, y, "B")
    # W: four thick strokes.
    w = [(16.8, 3.0), (19.6, 17.0), (24.0, 9.0), (28.4, 17.0), (31.2, 3.0)]
    c.stroke([(x * k, y * k) for x, y in w], 2.0 * k, "B")
    c.outline("B", "b")
    n = round(k)
    morse_bar(c, round(1 * k), round(21 * k), size - 1 - round(1 * k), size - 1 - round(1 * k),
              [(round(23 * k), "-.-."), (round(27 * k), ".--")], dot=2 * n, dash=5 * n, gap=2 * n)
    return c


def app_icon_32():
    return app_icon(32)


def app_icon_16():
    c = Canvas(16, 16)
    c.grid(0, 0, [
        "................",
        ".bBBBb.BB....BB.",
        "bBb.bBbBB....BB.",
        "BB.....BB....BB.",
        "BB.....BB.BB.BB.",
        "BB.....BB.BB.BB.",
        "BB.....BBbBBbBB.",
        "bBb.bBbBBB..BBB.",
        ".bBBBb.BBb..bBB.",
    ])
    morse_bar(c, 0, 10, 15, 15, [(11, "-.-."), (13, ".--")], dot=1, dash=3, gap=1)
    return c


def page(c, x0, y0, x1, y1, ear, line_start, line_step):
    """A white page with a dog-ear of `ear` pixels at the top right and ruled
    lines from `line_start` every `line_step` rows."""
    c.frame(x0, y0, x1, y1, "w")
    for i in range(ear):
        # Cut the corner away, then draw the fold.
        for x in range(x1 - ear + 1 + i, x1 + 1):
            c.put(x, y0 + i, ".")
        c.put(x1 - ear + i, y0 + i, "k")
        c.put(x1 - ear, y0 + i, "k")
    c.rect(x1 - ear, y0 + ear, x1, y0 + ear, "k")
    c.put(x1, y0 + ear, "k")
    for i in range(ear - 1):
        for x in range(x1 - ear + 1, x1 - ear + 1 + i):
            c.put(x, y0 + i + 1, "s")
    y = line_start
    while y < y1 - 1:
        left = x0 + 2
        right = x1 - 2 if y > y0 + ear else x1 - ear - 2
        c.rect(left, y, right, y, "B")
        y += line_step


def document_icon_32():
    c = Canvas(32, 32)
    page(c, 6, 2, 25, 29, ear=6, line_start=7, line_step=3)
    return c


def document_icon_16():
    c = Canvas(16, 16)
    page(c, 2, 0, 13, 15, ear=3, line_start=3, line_step=2)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "res", "images")
    os.makedirs(out, exist_ok=True)
    images = {
        "toolbar.png": toolbar_strip(),
        "icon128_32.png": app_icon_32(),
        "icon128_16.png": app_icon_16(),
        "icon129_32.png": document_icon_32(),
        "icon129_16.png": document_icon_16(),
    }
    for name, canvas in images.items():
        write_png(os.path.join(out, name), canvas)
    # The application icon for the desktop's icon theme, from the same
    # drawing: the two hand-drawn sizes, then the drawing scaled up.
    themed = os.path.join(out, "hicolor")
    os.makedirs(themed, exist_ok=True)
    for size, canvas in [(16, app_icon_16()), (32, app_icon_32())] + [(n, app_icon(n)) for n in (48, 64, 128, 256)]:
        write_png(os.path.join(themed, f"{size}x{size}.png"), canvas)


if __name__ == "__main__":
    main()
