// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sound/mark_layout.h"

// A human hand on the key. Each mark and each gap inside a character comes
// out longer or shorter than its length by a random share with a standard
// deviation of percent (drawn evenly from +-sqrt(3) percent), as an
// operator's dits and dahs do. The character still starts and ends where
// the machine would have keyed it, so the practice keeps its speed and its
// key its times: the gap after the character takes up the difference, and
// never loses more than a third of itself.
class Fist {
 public:
  static constexpr double kMaxPercent = 25;

  Fist(double percent, uint64_t seed);

  // The marks of one character of count samples, laid out as the machine
  // would (LayMarks), moved and stretched as this hand keys them.
  void Key(std::vector<MarkSpan>& marks, size_t count);

 private:
  double Share();

  double m_spread;  // the largest share either way
  std::mt19937_64 m_random;
};
