// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which lock keys are on, as the status bar's indicators show them.
struct LockKeyState {
  bool kana = false;
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// Reads the keyboard's lock indicators from the X server. On other window
// systems, and when the server does not say, every lock reads as off.
LockKeyState QueryLockKeys();
