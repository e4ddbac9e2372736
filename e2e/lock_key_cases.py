#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The status bar's lock-key panes of the real sorvane window under Xvfb
follow the keyboard's lights when they change from outside the window.

A client of its own (Xlib through ctypes) switches each light through the X
server, never with a key press to the window: Caps Lock and Num Lock by
locking their modifiers (XkbLockModifiers, as another window's key would),
Scroll Lock and Kana by naming the indicator (XkbSetNamedIndicator, what
`xset led named` does; Xvfb keeps no explicit indicator once its last client
has gone, which this client also prevents). The panes are read from the
window's own pixels: each light must change its own pane, in status-bar order
(Kana, Caps, Num, Scroll), and nothing else; switched off, the bar must look
as before. Then the window at rest must not wake: its GUI thread and its X
event reader are counted over a few seconds (voluntary context switches, as
bench/wake_ups.py counts them).

Prints how long each pane took to show its light after the server had it.

Usage: lock_key_cases.py PATH_TO_SORVANE
"""

import ctypes
import ctypes.util
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sorvane_e2e import Session, check  # noqa: E402

USE_CORE_KBD = 0x100
LOCK_MASK = 1 << 1
NUM_LOCK_MASK = 1 << 4  # Mod2, where the default keymap puts Num Lock
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
STATUS_BAR_ROWS = 24
# How long a pane may take before the check gives up: a bound for a busy
# machine, far above what the window takes (printed) and far below "never".
GIVE_UP_SECONDS = 2.0
REST_SECONDS = 5


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XClient:
    """Another client of the same X server: it switches lights and reads the
    window's pixels."""

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
        x.XkbSetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_void_p]
        x.XkbGetIndicatorState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_uint)]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def set_light(self, name, on):
        if name in ("Caps Lock", "Num Lock"):
            mask = LOCK_MASK if name == "Caps Lock" else NUM_LOCK_MASK
            self.x.XkbLockModifiers(self.dpy, USE_CORE_KBD, mask, mask if on else 0)
        else:
            atom = self.x.XInternAtom(self.dpy, name.encode(), 0)
            self.x.XkbSetNamedIndicator(self.dpy, atom, 1, 1 if on else 0, 0, None)
        self.x.XSync(self.dpy, 0)

    def lights(self):
        state = ctypes.c_uint(0)
        self.x.XkbGetIndicatorState(self.dpy, USE_CORE_KBD, ctypes.byref(state))
        return state.value

    def size(self, window):
        root = ctypes.c_ulong()
        x = ctypes.c_int()
        y = ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        self.x.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
        return width.value, height.value

    def bottom_rows(self, window, rows):
        """The pixels of the window's last rows: (bytes, bytes a row)."""
        width, height = self.size(window)
        image = self.x.XGetImage(self.dpy, window, 0, height - rows, width, rows, ALL_PLANES, Z_PIXMAP)
        check(bool(image), "the window's pixels cannot be read")
        try:
            im = image.contents
            check(im.bits_per_pixel == 32, f"{im.bits_per_pixel} bits a pixel")
            return ctypes.string_at(im.data, im.bytes_per_line * im.height), im.bytes_per_line
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)


def changed_columns(before, after):
    """The pixel columns in which two reads of the same rows differ."""
    (old, line), (new, _) = before, after
    if old == new:
        return []
    rows = len(old) // line
    return [c for c in range(line // 4)
            if any(old[r * line + 4 * c:r * line + 4 * c + 3] != new[r * line + 4 * c:r * line + 4 * c + 3]
                   for r in range(rows))]


def wait_for_change(client, window, reference, started):
    """Waits until the status bar differs from reference; returns the changed
    columns and the seconds it took since started (None when it never did)."""
    while True:
        columns = changed_columns(reference, client.bottom_rows(window, STATUS_BAR_ROWS))
        elapsed = time.monotonic() - started
        if columns or elapsed > GIVE_UP_SECONDS:
            return columns, (elapsed if columns else None)
        time.sleep(0.002)


def wait_until_same(client, window, reference):
    deadline = time.monotonic() + GIVE_UP_SECONDS
    while changed_columns(reference, client.bottom_rows(window, STATUS_BAR_ROWS)):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def gui_wake_ups(pid):
    """Voluntary context switches of the window's GUI thread and of Qt's X
    event reader: the threads a message from the X server wakes."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/comm") as f:
            name = f.read().strip()
        if tid != str(pid) and not name.startswith("QXcb"):
            continue
        with open(f"/proc/{pid}/task/{tid}/status") as f:
            total += next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
    return total


LIGHTS = ["Kana", "Caps Lock", "Num Lock", "Scroll Lock"]  # the panes' order, left to right


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(os.path.abspath(sys.argv[1]), "lock_keys")
    client = None
    try:
        session.start()
        window = int(session.window)
        client = XClient(session.display)
        check(client.lights() == 0, f"lights at start {client.lights():#x}")
        reference = client.bottom_rows(window, STATUS_BAR_ROWS)
        spans = []
        for light in LIGHTS:
            started = time.monotonic()
            client.set_light(light, True)
            check(client.lights() != 0, f"the X server did not switch {light} on")
            columns, took = wait_for_change(client, window, reference, started)
            check(took is not None, f"{light} switched on from outside: its pane still blank after "
                                    f"{GIVE_UP_SECONDS} s")
            spans.append((min(columns), max(columns)))
            print(f"{light}: shown {took * 1000:.1f} ms after the X server had it")
            print("screenshot:", session.screenshot("lock_key_" + light.split()[0].lower()))
            client.set_light(light, False)
            check(wait_until_same(client, window, reference), f"{light} switched off: the pane did not clear")
        for (_, left_end), (right_start, _) in zip(spans, spans[1:]):
            check(left_end < right_start, f"panes out of order or shared: {list(zip(LIGHTS, spans))}")
        width, _ = client.size(window)
        check(spans[0][0] > width // 2, f"the first lock pane starts at {spans[0][0]} of {width}")

        before = gui_wake_ups(session.app.pid)
        time.sleep(REST_SECONDS)
        woke = gui_wake_ups(session.app.pid) - before
        print(f"at rest: the GUI thread and X reader woke {woke} times in {REST_SECONDS} s")
        check(woke <= REST_SECONDS, f"at rest the window woke {woke} times in {REST_SECONDS} s")
    finally:
        if client is not None:
            client.close()
        session.close()
    print("e2e lock_keys: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
