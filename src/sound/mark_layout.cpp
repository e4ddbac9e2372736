// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/mark_layout.h"

std::vector<MarkSpan> LayMarks(std::string_view pattern, uint32_t unit, size_t count) {
  std::vector<MarkSpan> marks;
  uint32_t offset = 0;
  for (char element : pattern) {
    const uint32_t length = element == '-' ? 3 * unit : unit;
    if (offset + size_t{length} > count) return {};
    marks.push_back({offset, length});
    offset += length + unit;  // the mark and the gap inside the character
  }
  return marks;
}
