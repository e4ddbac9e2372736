// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/fist.h"

#include <algorithm>
#include <cmath>

Fist::Fist(double percent, uint64_t seed)
    : m_spread(std::sqrt(3.0) * percent / 100), m_random(seed ^ 0x9e3779b97f4a7c15ULL) {}

double Fist::Share() {
  // Drawn from 53 bits by hand: the standard library's distributions may
  // differ between library versions, and the same seed must give the same
  // file everywhere.
  const double unit = static_cast<double>(m_random() >> 11) / 9007199254740992.0;  // [0, 1)
  return (2 * unit - 1) * m_spread;
}

void Fist::Key(std::vector<MarkSpan>& marks, size_t count) {
  if (marks.empty()) return;
  // The machine's boundaries: each mark's start and end, then the end of
  // the character's sound.
  std::vector<double> lengths;  // mark, gap, mark, gap, ..., mark
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i > 0) lengths.push_back(marks[i].start - (marks[i - 1].start + marks[i - 1].length));
    lengths.push_back(marks[i].length);
  }
  const double sounding = marks.back().start + marks.back().length;
  std::vector<double> keyed(lengths.size());
  double total = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    keyed[i] = lengths[i] * (1 + Share());
    total += keyed[i];
  }
  // The gap after the character keeps two thirds of itself: a longer
  // hand is scaled back to fit.
  const double limit = sounding + (static_cast<double>(count) - sounding) / 3;
  if (total > limit) {
    for (double& length : keyed) length *= limit / total;
  }
  double at = 0;
  for (size_t i = 0; i < keyed.size(); i += 2) {
    const double end = at + keyed[i];
    MarkSpan& mark = marks[i / 2];
    mark.start = static_cast<uint32_t>(std::lround(at));
    mark.length = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(end)) - mark.start);
    at = end + (i + 1 < keyed.size() ? keyed[i + 1] : 0);
  }
}
