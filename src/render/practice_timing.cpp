// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/practice_timing.h"

#include <algorithm>

#include "platform/audio/wave_out.h"
#include "sound/keying_table.h"

namespace {

// A unit at one word per minute in samples: a minute over PARIS's 50 units.
constexpr uint64_t kSamplesPerUnitAtOneWpm = 60 * kWaveSampleRate / 50;  // 52,920

}  // namespace

double FarnsworthSpacingSeconds(uint32_t wpm, uint32_t effectiveWpm) {
  const double c = wpm;
  const double s = effectiveWpm;
  return (60 * c - 37.2 * s) / (c * s) / 19;
}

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

PracticeKeying::PracticeKeying(const PracticeTiming& timing) : m_timing(timing), m_ramp(timing) {}

void PracticeKeying::SetUnits() {
  const uint32_t speed = m_ramp.Speed();
  const uint32_t spacing = m_ramp.SpacingSpeed();
  if (m_timing.unit == PracticeTiming::Unit::kUnitsPerSecond) {
    m_ticks = 1;
    m_markTicks = CMorseSound::UnitSamples(speed);
    m_spaceTicks = CMorseSound::UnitSamples(spacing != 0 ? spacing : speed);
  } else if (spacing == 0) {
    m_ticks = speed;
    m_markTicks = m_spaceTicks = kSamplesPerUnitAtOneWpm;
  } else {
    // FarnsworthSpacingSeconds in whole numbers: 44,100 (60c - 37.2s) /
    // (19cs) samples is 44,100 (600c - 372s) / (190cs).
    m_ticks = uint64_t{190} * speed * spacing;
    m_markTicks = kSamplesPerUnitAtOneWpm * 190 * spacing;
    m_spaceTicks = uint64_t{kWaveSampleRate} * (uint64_t{600} * speed - uint64_t{372} * spacing);
  }
  m_unit = static_cast<uint32_t>((m_markTicks + m_ticks / 2) / m_ticks);
  m_late = 0;  // the exact time starts again where the stream stands
}

CMorseSound::Keying PracticeKeying::Next(char ch, uint64_t position, bool longLetterGap) {
  if (m_ramp.Next(ch, position) || !m_started) SetUnits();
  m_started = true;
  const std::string_view pattern = MorsePattern(ch);
  const uint64_t soundingUnits = pattern.empty() ? 0 : MorseUnits(pattern, false) - 1;
  const auto ticks = static_cast<int64_t>(m_ticks);
  // The gap after gapUnits of spacing that ends nearest its exact end.
  const auto gap = [&](uint32_t gapUnits) {
    const int64_t exact =
        m_late + static_cast<int64_t>(soundingUnits * m_markTicks + gapUnits * m_spaceTicks);
    const int64_t end = (exact + ticks / 2) / ticks;
    return static_cast<uint32_t>(end - static_cast<int64_t>(soundingUnits * m_unit));
  };
  CMorseSound::Keying keying;
  keying.unit = m_unit;
  const uint32_t wordGapUnits = m_timing.wordSpaceUnits - 3;
  keying.wordGap = gap(wordGapUnits);
  keying.letterGap = gap(3);
  keying.shortLetterGap = gap(1);
  // What the character takes, as the sounder renders it.
  bool gapAfter = longLetterGap;
  const CMorseSound::Rendering parts = CMorseSound::RenderedParts(ch, keying, gapAfter);
  const bool wordGap = ch == ' ' || ch == '\r';
  const uint32_t gapUnits = wordGap           ? (longLetterGap ? wordGapUnits : 0)
                            : pattern.empty() ? 0
                            : longLetterGap   ? 3
                                              : 1;
  m_late += static_cast<int64_t>(soundingUnits * m_markTicks + gapUnits * m_spaceTicks) -
            static_cast<int64_t>(parts.Total()) * ticks;
  return keying;
}
