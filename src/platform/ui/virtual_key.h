// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <qnamespace.h>
#include <QtGlobal>
#include <cstdint>

class QKeyEvent;

// The virtual-key code of a pressed key: the code the keyboard model of the
// practice window is written in (0x41 'A' to 0x5A for the letter keys, 0x30
// to 0x39 for the digits of the main block, 0x60 to 0x6F for the keypad,
// 0x70 onwards for F1 ...). Shift and Caps Lock do not change a key's code,
// and the digit row is recognised by its physical key, so Shift+1 is still
// 0x31. Returns 0 for a key that has no code here.
uint8_t VirtualKeyCode(const QKeyEvent& event);

// The same from the event's parts; nativeScanCode is the X11/evdev key code
// (0 when unknown, as for synthesized events).
uint8_t VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
