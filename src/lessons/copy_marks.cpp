// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/copy_marks.h"

// Replays the alignment's steps with an index into each text: a miss takes a symbol from sent
// alone, an extra from copied alone, others from both.
std::vector<MarkedCell> MarkCopy(const CopySymbols& sent, const CopySymbols& copied) {
  const CopyAlignment alignment = AlignCopy(sent, copied);
  std::vector<MarkedCell> cells;
  cells.reserve(alignment.steps.size());
  size_t s = 0;
  size_t c = 0;
  for (const EditStep step : alignment.steps) {
    MarkedCell cell;
    cell.step = step;
    if (step != EditStep::kExtra) cell.sent = sent[s++];
    if (step != EditStep::kMiss) cell.copied = copied[c++];
    cells.push_back(cell);
  }
  return cells;
}
