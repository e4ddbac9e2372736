// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/lock_keys.h"

#include <QGuiApplication>

#ifdef SORVANE_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

#ifdef SORVANE_HAVE_X11
// Where each named indicator sits in the keyboard's indicator mask, looked up
// once per display: the status bar asks four times a second, and one request
// for the whole mask then answers all four.
struct IndicatorBits {
  Display* display = nullptr;
  unsigned kana = 0;
  unsigned caps = 0;
  unsigned num = 0;
  unsigned scroll = 0;
};

unsigned IndicatorBit(Display* display, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return 0;
  int index = -1;
  if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr)) return 0;
  return index >= 0 && index < 32 ? 1u << index : 0;
}

const IndicatorBits& BitsFor(Display* display) {
  static IndicatorBits bits;
  if (bits.display != display) {
    bits = {display, IndicatorBit(display, "Kana"), IndicatorBit(display, "Caps Lock"),
            IndicatorBit(display, "Num Lock"), IndicatorBit(display, "Scroll Lock")};
  }
  return bits;
}
#endif

}  // namespace

LockKeyState QueryLockKeys() {
  LockKeyState state;
#ifdef SORVANE_HAVE_X11
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 == nullptr ? nullptr : x11->display();
  if (display == nullptr) return state;
  const IndicatorBits& bits = BitsFor(display);
  unsigned lit = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &lit) != Success) return state;
  state.kana = (lit & bits.kana) != 0;
  state.caps = (lit & bits.caps) != 0;
  state.num = (lit & bits.num) != 0;
  state.scroll = (lit & bits.scroll) != 0;
#endif
  return state;
}
