// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/soft_edges.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/wave_out.h"

SoftEdges::SoftEdges(double milliseconds)
    : m_edge(static_cast<uint32_t>(std::lround(milliseconds * kWaveSampleRate / 1000.0))) {}

double SoftEdges::RiseWeight(uint32_t k, uint32_t n) {
  return 0.5 - 0.5 * std::cos(std::numbers::pi * (k + 0.5) / n);
}

void SoftEdges::Shape(float* samples, size_t count, std::string_view pattern, uint32_t unit) const {
  if (m_edge != 0) Shape(samples, count, LayMarks(pattern, unit, count));
}

void SoftEdges::Shape(float* samples, size_t count, const std::vector<MarkSpan>& marks) const {
  if (m_edge == 0) return;
  for (const MarkSpan& mark : marks) {
    if (size_t{mark.start} + mark.length > count) return;  // not this character's layout
    ShapeMark(samples + mark.start, mark.length);
  }
}

void SoftEdges::ShapeMark(float* mark, uint32_t length) const {
  const uint32_t edge = std::min(m_edge, length / 2);
  for (uint32_t k = 0; k < edge; ++k) {
    const auto weight = static_cast<float>(RiseWeight(k, edge));
    mark[k] *= weight;
    mark[length - 1 - k] *= weight;
  }
}
