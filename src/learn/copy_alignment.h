// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "learn/copy_text.h"

// One step of an alignment of what was sent with what was copied.
enum class EditStep : uint8_t {
  kMatch,       // the sent symbol was copied as it was
  kSubstitute,  // the sent symbol was copied as another
  kMiss,        // the sent symbol is missing from the copy
  kExtra,       // the copy holds a symbol nothing sent stands for
};

// A global alignment at unit cost (Levenshtein): distance is the fewest
// substitutions, misses and extras that turn sent into copied, and steps
// walk both texts from their first symbols to their last, one step per
// symbol of either (a match or a substitution takes one of each).
struct CopyAlignment {
  uint32_t distance = 0;
  std::vector<EditStep> steps;
};

// The distance alone, bit-parallel within a band of the table that is
// doubled until it holds the distance d: about (|sent| + |copied|) * d / 64
// word steps, and memory for |copied| bits a symbol of the alphabet.
uint32_t EditDistance(const CopySymbols& sent, const CopySymbols& copied);

// How AlignCopy splits its work. A piece of the table whose band holds at
// most plainTableCells cells is aligned with a plain table; one whose band
// holds at most keptBlocks 64-row blocks keeps its bit-parallel columns
// (20 bytes a block) and reads its path back from them; a larger one is
// halved (Hirschberg) over the band's blocks alone. Tests set them low so
// that short texts take every way.
struct AlignmentLimits {
  uint64_t plainTableCells = 1u << 14;
  uint64_t keptBlocks = 1u << 18;
};

// An optimal alignment, in time that follows the distance as EditDistance's
// does, a few times over, and memory of a few megabytes besides the texts
// whatever their lengths. Among alignments of the same distance, a
// substitution is preferred to a miss and an extra.
CopyAlignment AlignCopy(const CopySymbols& sent, const CopySymbols& copied,
                        const AlignmentLimits& limits = {});
