// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/lock_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// The XKB extension's first event code as a server might give it.
constexpr uint8_t kXkbBase = 85;

// A 32-byte event as it comes off the wire: its code, its XKB type and the
// 32-bit field at byte 12 (an indicator notice's state), in this machine's
// byte order as the server sends it to us.
std::array<uint8_t, 32> Event(uint8_t code, uint8_t xkbType, uint32_t field12) {
  std::array<uint8_t, 32> event{};
  event[0] = code;
  event[1] = xkbType;
  event[8] = 3;  // the device
  std::memcpy(event.data() + 12, &field12, sizeof field12);
  return event;
}

TEST(IndicatorStateOf, ReadsOnlyTheIndicatorStateNotice) {
  struct Case {
    const char* name;
    std::array<uint8_t, 32> event;
    std::optional<uint32_t> state;
  } cases[] = {
      {"the notice: Caps and Scroll lit", Event(kXkbBase, 4, 0b101), 0b101},
      {"the notice, all dark", Event(kXkbBase, 4, 0), 0u},
      {"the notice, sent by a client", Event(kXkbBase | 0x80, 4, 0x10), 0x10u},
      {"XKB's modifier-state notice", Event(kXkbBase, 2, 0b101), std::nullopt},
      {"XKB's indicator-map notice", Event(kXkbBase, 5, 0b101), std::nullopt},
      {"a core key press (type 2)", Event(2, 4, 0b101), std::nullopt},
      {"another extension's first event", Event(kXkbBase + 1, 4, 0b101), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IndicatorStateOf(c.event.data(), kXkbBase), c.state) << c.name;
}

TEST(LockKeyWatcher, WithoutAnXServerItListensToNothingAndLocksReadOff) {
  bool told = false;
  const LockKeyWatcher watcher([&](const LockKeyState&) { told = true; });
  EXPECT_FALSE(watcher.Listening());
  const LockKeyState locks = QueryLockKeys();
  EXPECT_FALSE(locks.kana || locks.caps || locks.num || locks.scroll);
  EXPECT_FALSE(told);
}

}  // namespace
