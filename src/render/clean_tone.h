// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sound/mark_layout.h"

// The tone of a file with 16-bit samples, worked out from the sine itself
// instead of from the sounder's 8-bit samples, whose steps of 1/63 of the
// amplitude put odd harmonics some 50 dB below the tone. The marks keep the
// sounder's places, lengths, phase (zero at each mark's first sample) and
// amplitude (63 steps, 63 * 256 in 16-bit units); between them is silence.
class CleanTone {
 public:
  static constexpr double kAmplitude = 63.0 * 256.0;

  // chirpHertz: the tone starts that many hertz high at each mark's first
  // sample and settles to tone with a time constant of kChirpSeconds, as a
  // transmitter whose oscillator is pulled by keying does.
  explicit CleanTone(uint32_t tone, double chirpHertz = 0);
  static constexpr double kChirpSeconds = 0.015;

  // Moves the tone by hertz, to a tenth of a hertz, from the next mark on
  // (a drifting oscillator).
  void SetOffset(double hertz);

  // Renders one character as the sounder laid it out: pattern's marks at
  // unit samples per unit, from the first of count samples on, the rest
  // silent. False, leaving out alone, when the marks do not fit in count
  // (not this character's layout).
  bool Render(std::string_view pattern, uint32_t unit, float* out, size_t count);
  // Renders the marks at marks into count samples, the rest silent; false
  // when one does not fit.
  bool Render(const std::vector<MarkSpan>& marks, float* out, size_t count);

 private:
  // Every mark starts at phase zero, so every mark is the start of the same
  // run of samples: the longest one worked out so far is kept and copied.
  const float* Mark(uint32_t length);

  double m_tone;
  double m_chirp;
  double m_offset = 0;
  std::vector<float> m_mark;
};
