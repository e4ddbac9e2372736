// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "learn/copy_alignment.h"
#include "learn/copy_text.h"

// How one character sent fared in the copy.
struct CharacterTally {
  uint32_t sent = 0;
  uint32_t right = 0;
  uint32_t missed = 0;                      // nothing copied in its place
  std::map<CopySymbol, uint32_t> takenFor;  // copied as another symbol, how often
  uint32_t Wrong() const { return sent - right; }
};

// A character copied as another, and how often.
struct Confusion {
  CopySymbol sent;
  CopySymbol copied;
  uint32_t count;
};

// The score of a copy against the text that was sent. A copy is aligned
// with the text by AlignCopy, case and runs of white space ignored.
struct CopyScore {
  uint32_t sentSymbols = 0;     // what was sent, the gaps between words included
  uint32_t sentCharacters = 0;  // what was sent, gaps not counted
  uint32_t distance = 0;        // edit distance of the whole texts, gaps included
  // Character errors: substitutions, misses and extras with a character (not
  // a gap) on either side.
  uint32_t substitutions = 0;
  uint32_t misses = 0;
  uint32_t extras = 0;
  std::map<CopySymbol, CharacterTally> characters;  // by sent character, gaps not included
  std::vector<Confusion> confusions;                // most frequent first, then by sent character

  // The one accuracy of a copy, in the report, the verdict and the history:
  // 1 - errors / characters sent, where the errors are the wrong, missed and
  // extra characters and neither side counts the gaps between groups (a
  // group run into the next is no character copied wrong); never below 0.
  double Accuracy() const;
  uint32_t CharacterErrors() const { return substitutions + misses + extras; }
  // The errors that only move a gap between groups: the edit distance less
  // the character errors.
  uint32_t GapErrors() const { return distance - CharacterErrors(); }
  // The character error rate: character errors / characters sent, 1 -
  // Accuracy() until it passes 1 (a copy that holds much more than was sent).
  double CharacterErrorRate() const;
  // The share of symbol's sendings copied right; nullopt when it was not sent.
  std::optional<double> CharacterAccuracy(CopySymbol symbol) const;
};

// Scores copied against sent. sent must hold at least one character.
CopyScore ScoreCopy(const CopySymbols& sent, const CopySymbols& copied);

// The rule of the Koch method: a lesson is passed at 90 % accuracy, and
// Sorvane asks the same of the lesson's newest character alone (when it was
// sent), so that a character not yet learnt is not left behind.
inline constexpr double kPassingAccuracy = 0.90;
bool PassesLesson(double accuracy, std::optional<double> newestAccuracy);

// What to take after Koch lesson koch copied at accuracy, its newest
// character at newestAccuracy (nullopt when not sent): "move on: ... (--koch
// 6)" or "stay: ... (--koch 5)".
std::string KochVerdict(uint32_t koch, double accuracy, std::optional<double> newestAccuracy);

// "12.5 %".
std::string PercentText(double share);
