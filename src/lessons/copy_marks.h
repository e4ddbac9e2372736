// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "learn/copy_alignment.h"

// One place of a copy aligned with what was sent: the sent symbol and the
// copied one (either missing for a miss or an extra) and how they compare.
struct MarkedCell {
  std::optional<CopySymbol> sent;
  std::optional<CopySymbol> copied;
  EditStep step = EditStep::kMatch;
};

// The copy aligned with what was sent, cell by cell, as the score counts it.
std::vector<MarkedCell> MarkCopy(const CopySymbols& sent, const CopySymbols& copied);
