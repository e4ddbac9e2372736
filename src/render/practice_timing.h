// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The speeds of an export: the character speed, the spacing speed of the
// gaps after characters and words (Farnsworth timing), and a ramp that
// raises both by one unit per second every rampPeriod samples of audio.
struct PracticeTiming {
  uint32_t speed = 0;         // units per second at the start
  uint32_t spacingSpeed = 0;  // units per second at the start; 0: the character speed
  uint64_t rampPeriod = 0;    // samples of audio per step; 0: no ramp
  uint32_t rampTo = 0;        // the character speed the ramp stops at
};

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
