// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Where the marks of one rendered character lie in its samples.
struct MarkSpan {
  uint32_t start = 0;  // from the character's first sample
  uint32_t length = 0;
};

// The sounder's layout of a character of pattern at unit samples per unit:
// each mark, then a gap of one unit, from the first sample on. Empty when
// the marks do not fit in count samples (not this character's layout) or
// the character has none.
std::vector<MarkSpan> LayMarks(std::string_view pattern, uint32_t unit, size_t count);
