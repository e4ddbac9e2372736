// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/practice_timing.h"

#include <algorithm>

#include "sound/keying_table.h"

SpeedRamp::SpeedRamp(const PracticeTiming& timing)
    : m_timing(timing), m_speed(timing.speed), m_spacingSpeed(timing.spacingSpeed) {}

bool SpeedRamp::Next(char ch, uint64_t position) {
  if (ch == ' ' || ch == '\r') {
    m_inWord = false;
    return false;
  }
  if (m_inWord || MorsePattern(ch).empty()) return false;
  m_inWord = true;
  if (m_timing.rampPeriod == 0 || m_timing.rampTo <= m_timing.speed) return false;
  const uint64_t steps = std::min<uint64_t>(position / m_timing.rampPeriod, m_timing.rampTo - m_timing.speed);
  const auto speed = static_cast<uint32_t>(m_timing.speed + steps);
  if (speed == m_speed) return false;
  m_speed = speed;
  if (m_timing.spacingSpeed != 0) m_spacingSpeed = m_timing.spacingSpeed + (speed - m_timing.speed);
  return true;
}
