// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "text/pellaton_doc.h"

// Where each line of doc's played part starts, laid out from the first
// character on as the view did before it kept line starts: the reference
// that the kept layout and the drawing must match.
inline std::vector<uint32_t> FullLayout(const CPellatonDoc& doc, uint32_t charsPerLine) {
  std::vector<char> line(charsPerLine + 1);
  std::vector<uint32_t> starts;
  uint32_t start = 0;
  for (int used = doc.GetSentLine(line.data(), charsPerLine, start); used != 0;
       used = doc.GetSentLine(line.data(), charsPerLine, start)) {
    starts.push_back(start);
    start += static_cast<uint32_t>(used);
  }
  return starts;
}
