// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lock_keys.h"

#include <QGuiApplication>

#ifdef SORVANE_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

#ifdef SORVANE_HAVE_X11
bool IndicatorOn(Display* display, const char* name) {
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on == True;
}
#endif

}  // namespace

LockKeyState QueryLockKeys() {
  LockKeyState state;
#ifdef SORVANE_HAVE_X11
  auto* x11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 == nullptr ? nullptr : x11->display();
  if (display == nullptr) return state;
  state.kana = IndicatorOn(display, "Kana");
  state.caps = IndicatorOn(display, "Caps Lock");
  state.num = IndicatorOn(display, "Num Lock");
  state.scroll = IndicatorOn(display, "Scroll Lock");
#endif
  return state;
}
