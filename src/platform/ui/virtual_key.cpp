// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/virtual_key.h"

#include <QKeyEvent>

namespace {

// X11 key codes (evdev + 8) of the digit row 1 2 3 4 5 6 7 8 9 0, which do
// not depend on the layout or on Shift.
constexpr quint32 kX11DigitRowFirst = 10;
constexpr quint32 kX11DigitRowLast = 19;

uint8_t DigitRowFromScanCode(quint32 scanCode) {
  if (scanCode < kX11DigitRowFirst || scanCode > kX11DigitRowLast) return 0;
  quint32 index = scanCode - kX11DigitRowFirst;  // 0 for the 1 key ... 9 for the 0 key
  return static_cast<uint8_t>(index == 9 ? '0' : '1' + index);
}

// Keypad keys that have codes of their own: the digits with Num Lock on and
// the operators. With Num Lock off Qt reports the navigation keys, which have
// the same codes as the keys of the main block; both carry the keypad
// modifier.
uint8_t KeypadCode(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint8_t>(0x60 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Asterisk:
      return 0x6A;
    case Qt::Key_Plus:
      return 0x6B;
    case Qt::Key_Comma:
      return 0x6C;  // separator
    case Qt::Key_Minus:
      return 0x6D;
    case Qt::Key_Period:
      return 0x6E;  // decimal point
    case Qt::Key_Slash:
      return 0x6F;
    default:
      return 0;  // Enter, Clear (the 5 with Num Lock off) and the rest: as elsewhere
  }
}

uint8_t KeyCode(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint8_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint8_t>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint8_t>(0x70 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 0x09;
    case Qt::Key_Clear:
      return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Print:
      return 0x2C;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Meta:
      return 0x5B;
    case Qt::Key_Menu:
      return 0x5D;
    case Qt::Key_NumLock:
      return 0x90;
    case Qt::Key_ScrollLock:
      return 0x91;
    // The punctuation keys of the main block have codes from 0xBA up.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 0xDE;
    default:
      return 0;
  }
}

}  // namespace

uint8_t VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    if (uint8_t code = KeypadCode(qtKey); code != 0) return code;
  } else if (uint8_t digit = DigitRowFromScanCode(nativeScanCode); digit != 0) {
    return digit;
  }
  return KeyCode(qtKey);
}

uint8_t VirtualKeyCode(const QKeyEvent& event) {
  return VirtualKeyCode(event.key(), event.modifiers(), event.nativeScanCode());
}
