// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/drill_session.h"

#include <cmath>

#include "learn/copy_text.h"

namespace {

DrillClock::duration SamplesTime(uint64_t samples) {
  return std::chrono::microseconds(samples * 1000000 / kWaveSampleRate);
}

}  // namespace

CMorseSound::Keying WordsPerMinuteKeying(uint32_t wpm) {
  const auto unit = static_cast<uint32_t>(std::lround(kWaveSampleRate * 1.2 / wpm));
  return {unit, 3 * unit, unit, 7 * unit};
}

HeardCharacter HeardCharacter::Send(CMorseSound& sound, const CMorseSound::Keying& keying, char ch) {
  bool longGap = true;
  const uint32_t sounding = CMorseSound::RenderedParts(ch, keying, longGap).sounding;
  const HeardCharacter played(sound.SentSamples(), sounding, DrillClock::now());
  sound.SendChar(ch);
  return played;
}

HeardCharacter::HeardCharacter(uint64_t startSample, uint32_t sounding, DrillClock::time_point handedOver)
    : m_markEnd(startSample + sounding), m_endWithoutClock(handedOver + SamplesTime(sounding)) {}

std::optional<DrillClock::time_point> HeardCharacter::HeardEnd(std::optional<uint64_t> heard,
                                                               DrillClock::time_point now) const {
  if (!heard) return now >= m_endWithoutClock ? std::optional(m_endWithoutClock) : std::nullopt;
  // The clock moves in steps: what it ran past the mark's end was heard
  // before now.
  if (*heard >= m_markEnd) return now - SamplesTime(*heard - m_markEnd);
  return std::nullopt;
}

bool StandingClock::StoodTooLong(uint64_t heard, DrillClock::time_point now) {
  if (heard == m_lastHeard) return now - m_lastMoved > kSoundStandsAtMost;
  m_lastHeard = heard;
  m_lastMoved = now;
  return false;
}

HistoryEntry DrillHistoryEntry(LessonRecord lesson, const DrillPlan& plan) {
  HistoryEntry entry;
  entry.time = UtcNow();
  entry.lesson = std::move(lesson);
  entry.lesson.kind = "drill";
  uint32_t right = 0;
  for (const auto& [ch, tally] : plan.Tallies()) {
    entry.sentCharacters += tally.tries;
    right += tally.right;
    // The median reaction time, so that --focus weak and the drill's chart
    // see slow answers as well as wrong ones.
    std::optional<uint32_t> median;
    if (const double ms = tally.MedianMs(); ms > 0) median = static_cast<uint32_t>(std::lround(ms));
    entry.characters[SymbolName(static_cast<CopySymbol>(ch))] = {tally.tries, tally.right, median};
  }
  entry.characterErrors = entry.sentCharacters - right;
  entry.distance = entry.characterErrors;
  entry.accuracy = entry.sentCharacters == 0 ? 0 : static_cast<double>(right) / entry.sentCharacters;
  return entry;
}
