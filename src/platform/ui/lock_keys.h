// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <optional>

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

// The indicator mask an xcb event carries when it is the XKB extension's
// indicator-state notice (xkbFirstEvent is the extension's first event
// code); nullopt for every other event. The mask holds every indicator's
// state, not only those that changed.
std::optional<uint32_t> IndicatorStateOf(const void* xcbEvent, uint8_t xkbFirstEvent);

// Tells its listener the locks' new state whenever the X server says a
// keyboard light changed, whoever changed it (this window, another one,
// another keyboard, a client naming the indicator): the server sends the
// notice, so nothing polls. Inert where the window system is not X11 (on
// Wayland no protocol tells a client of the lights); the window then reads
// them on keys and on activation alone.
class LockKeyWatcher final : public QAbstractNativeEventFilter {
 public:
  using Listener = std::function<void(const LockKeyState&)>;

  explicit LockKeyWatcher(Listener listener);
  ~LockKeyWatcher() override;
  LockKeyWatcher(const LockKeyWatcher&) = delete;
  LockKeyWatcher& operator=(const LockKeyWatcher&) = delete;

  // Whether the X server sends this client its indicator notices.
  bool Listening() const { return m_listening; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  Listener m_listener;
  uint8_t m_xkbFirstEvent = 0;
  bool m_listening = false;
};
