// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/lock_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>

#ifdef SORVANE_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

// The XKB protocol's event of that name, and where its fields lie in the
// 32-byte event: its XKB type in byte 1, the indicators' state from byte 12.
constexpr uint8_t kXkbIndicatorStateNotify = 4;
constexpr size_t kXkbTypeOffset = 1;
constexpr size_t kIndicatorStateOffset = 12;
// The bit the server sets in an event's code when a client sent it.
constexpr uint8_t kSentEventBit = 0x80;

#ifdef SORVANE_HAVE_X11
static_assert(kXkbIndicatorStateNotify == XkbIndicatorStateNotify);

// Where each named indicator sits in the keyboard's indicator mask, looked up
// once per display: one mask then answers all four panes.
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

Display* QtDisplay() {
  // A plain QCoreApplication (a command-line run) has no display to ask.
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = gui == nullptr ? nullptr : gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

LockKeyState LocksLit(Display* display, unsigned lit) {
  const IndicatorBits& bits = BitsFor(display);
  LockKeyState state;
  state.kana = (lit & bits.kana) != 0;
  state.caps = (lit & bits.caps) != 0;
  state.num = (lit & bits.num) != 0;
  state.scroll = (lit & bits.scroll) != 0;
  return state;
}
#endif

}  // namespace

LockKeyState QueryLockKeys() {
#ifdef SORVANE_HAVE_X11
  Display* display = QtDisplay();
  unsigned lit = 0;
  if (display == nullptr || XkbGetIndicatorState(display, XkbUseCoreKbd, &lit) != Success) return {};
  return LocksLit(display, lit);
#else
  return {};
#endif
}

std::optional<uint32_t> IndicatorStateOf(const void* xcbEvent, uint8_t xkbFirstEvent) {
  const auto* bytes = static_cast<const uint8_t*>(xcbEvent);
  if ((bytes[0] & ~kSentEventBit) != xkbFirstEvent || bytes[kXkbTypeOffset] != kXkbIndicatorStateNotify)
    return std::nullopt;
  uint32_t state = 0;
  std::memcpy(&state, bytes + kIndicatorStateOffset, sizeof state);  // the server sends our byte order
  return state;
}

LockKeyWatcher::LockKeyWatcher(Listener listener) : m_listener(std::move(listener)) {
#ifdef SORVANE_HAVE_X11
  Display* display = QtDisplay();
  int opcode = 0, firstEvent = 0, firstError = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (display == nullptr || !XkbQueryExtension(display, &opcode, &firstEvent, &firstError, &major, &minor))
    return;
  // Only this notice is changed in the selection: Qt's own XKB notices
  // (keymap and modifier state) stay as Qt chose them.
  if (!XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask))
    return;
  XFlush(display);
  m_xkbFirstEvent = static_cast<uint8_t>(firstEvent);
  m_listening = true;
  QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

LockKeyWatcher::~LockKeyWatcher() {
  if (m_listening && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool LockKeyWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
#ifdef SORVANE_HAVE_X11
  if (eventType != "xcb_generic_event_t") return false;
  if (const std::optional<uint32_t> lit = IndicatorStateOf(message, m_xkbFirstEvent)) {
    if (Display* display = QtDisplay()) m_listener(LocksLit(display, *lit));
  }
#else
  (void)eventType;
  (void)message;
#endif
  return false;  // Qt still sees every event
}
