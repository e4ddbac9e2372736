// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/clean_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/wave_out.h"

CleanTone::CleanTone(uint32_t tone, double chirpHertz) : m_tone(tone), m_chirp(chirpHertz) {}

void CleanTone::SetOffset(double hertz) {
  // To a tenth of a hertz, which no ear tells apart: a slow drift then keeps
  // the worked-out mark for many characters instead of working it out anew
  // for each.
  const double rounded = std::round(hertz * 10) / 10;
  if (rounded == m_offset) return;
  m_offset = rounded;
  m_mark.clear();
}

const float* CleanTone::Mark(uint32_t length) {
  const double radiansPerSample = 2 * std::numbers::pi * (m_tone + m_offset) / kWaveSampleRate;
  // The phase of a frequency that falls from tone + chirp to tone as
  // exp(-t / kChirpSeconds): the integral of the excess is chirp * T * (1 - exp(-t / T)).
  const double settle = kChirpSeconds * kWaveSampleRate;
  for (size_t i = m_mark.size(); i < length; ++i) {
    const auto n = static_cast<double>(i);
    const double chirp =
        2 * std::numbers::pi * m_chirp * settle * (1 - std::exp(-n / settle)) / kWaveSampleRate;
    m_mark.push_back(static_cast<float>(kAmplitude * std::sin(radiansPerSample * n + chirp)));
  }
  return m_mark.data();
}

bool CleanTone::Render(std::string_view pattern, uint32_t unit, float* out, size_t count) {
  const std::vector<MarkSpan> marks = LayMarks(pattern, unit, count);
  return (!marks.empty() || pattern.empty()) && Render(marks, out, count);
}

bool CleanTone::Render(const std::vector<MarkSpan>& marks, float* out, size_t count) {
  for (const MarkSpan& mark : marks) {
    if (size_t{mark.start} + mark.length > count) return false;
  }
  std::fill(out, out + count, 0.0f);
  for (const MarkSpan& mark : marks) std::copy_n(Mark(mark.length), mark.length, out + mark.start);
  return true;
}
