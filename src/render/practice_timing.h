// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "sound/morse_sound.h"

// The speeds of an export: the character speed, the spacing speed of the
// gaps after characters and words (Farnsworth timing), and a ramp that
// raises both by one every rampPeriod samples of audio. The speeds are units
// per second, as the window's, or words per minute of the 50-unit word PARIS.
struct PracticeTiming {
  enum class Unit { kUnitsPerSecond, kWordsPerMinute };

  uint32_t speed = 0;         // at the start
  uint32_t spacingSpeed = 0;  // at the start; 0: the character speed
  uint64_t rampPeriod = 0;    // samples of audio per step; 0: no ramp
  uint32_t rampTo = 0;        // the character speed the ramp stops at
  Unit unit = Unit::kUnitsPerSecond;
  // From the end of one word's last mark to the next word's first mark, in
  // units of the spacing speed: the letter gap of 3 and the space's own.
  uint32_t wordSpaceUnits = kWindowWordSpaceUnits;
  uint64_t leadInSamples = 0;  // of silence before the first character

  // The window's word space: 3 units after the last character, 7 for the
  // space.
  static constexpr uint32_t kWindowWordSpaceUnits = 10;
};

// The spacing unit of Farnsworth timing at a character speed of wpm words
// per minute and an effective speed of effectiveWpm (below wpm), in seconds:
// the time PARIS takes at the effective speed less its 31 units of marks and
// gaps inside characters at the character speed, spread over its 19 units of
// gaps after characters and words (the ARRL's formula).
double FarnsworthSpacingSeconds(uint32_t wpm, uint32_t effectiveWpm);

// Walks a practice text character by character and says at which speeds
// each one is rendered. The speeds change only where a word starts (a keyed
// character after a word gap, or the first one), so a word is never keyed at
// two speeds: the character speed of a word that starts at sample position p
// is speed + p / rampPeriod, at most rampTo, and the spacing speed keeps its
// difference to it.
class SpeedRamp {
 public:
  explicit SpeedRamp(const PracticeTiming& timing);

  // Takes the next character of the text; position is the number of samples
  // rendered before it. Returns true when the speeds changed for it.
  bool Next(char ch, uint64_t position);

  uint32_t Speed() const { return m_speed; }
  // 0 while the gaps go at the character speed.
  uint32_t SpacingSpeed() const { return m_spacingSpeed; }

 private:
  PracticeTiming m_timing;
  uint32_t m_speed;
  uint32_t m_spacingSpeed;
  bool m_inWord = false;
};

// The samples each character of a practice text is keyed with. A unit in
// words per minute is rarely a whole number of samples (at 13 WPM it is
// 4,070.77): the marks of a character and the gaps inside it take the unit
// to the nearest sample, and the gap after each character and each word
// gap end on the sample nearest to where they end in exact time, counted
// from where the speeds last changed. Nothing drifts, however long the text:
// every character starts within half a sample of its exact time, and the
// marks inside it are off by at most half a sample a unit. Units per second
// keep the window's whole-sample units (44,100 / speed, rounded down), so
// that those exports stay what the window sends.
class PracticeKeying {
 public:
  explicit PracticeKeying(const PracticeTiming& timing);

  // The keying of ch, the next character of the text, whose samples start
  // at position (of the Morse, the lead-in not counted), while the letter gap
  // is long or short.
  CMorseSound::Keying Next(char ch, uint64_t position, bool longLetterGap);

 private:
  void SetUnits();

  PracticeTiming m_timing;
  SpeedRamp m_ramp;
  // A unit of the marks and one of the gaps, in 1/m_ticks of a sample.
  uint64_t m_ticks = 1;
  uint64_t m_markTicks = 0;
  uint64_t m_spaceTicks = 0;
  uint32_t m_unit = 0;  // the marks' unit to the nearest sample
  // Exact time less rendered time, in ticks: within half a sample.
  int64_t m_late = 0;
  bool m_started = false;
};
