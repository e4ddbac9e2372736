// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sound/mark_layout.h"

// Shapes the edges of the sounder's marks for a file played in headphones:
// the classic mark starts at phase zero but stops wherever the sine is, which
// clicks. Each mark rises over its first n samples and falls over its last n
// with a raised cosine, inside its own length: the timing does not change.
// Sample k of the rise is multiplied by 0.5 - 0.5 cos(pi (k + 0.5) / n), and
// the fall mirrors the rise; n is cut to half the mark when the mark is
// shorter than two edges.
class SoftEdges {
 public:
  // The longest edge the export offers, in milliseconds.
  static constexpr double kMaxMilliseconds = 10.0;

  // Edges of the given length; 0 leaves every sample as it is.
  explicit SoftEdges(double milliseconds);

  uint32_t EdgeSamples() const { return m_edge; }

  // Shapes the marks of one rendered character in place. samples hold what
  // the sounder rendered for a character of pattern at unit samples per unit
  // (its marks from the first sample on), each 8-bit sample v as (v - 128) *
  // 256; count is how many there are.
  void Shape(float* samples, size_t count, std::string_view pattern, uint32_t unit) const;
  // Shapes the marks at marks of one character of count samples.
  void Shape(float* samples, size_t count, const std::vector<MarkSpan>& marks) const;

  // The factor of sample k of a rise of n samples.
  static double RiseWeight(uint32_t k, uint32_t n);

 private:
  void ShapeMark(float* mark, uint32_t length) const;

  uint32_t m_edge;
};
