// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/copy_score.h"

#include <algorithm>
#include <cstdio>

#include "text/generators/koch_text.h"

namespace {

// Walks the alignment, counting each step against the sent character it
// stands on.
class ScoreBuilder {
 public:
  ScoreBuilder(const CopySymbols& sent, const CopySymbols& copied) : m_sent(sent), m_copied(copied) {}

  // Meant for one call per builder: the tallies and both text positions carry on from where they
  // stand and are not reset. Confusions are collected last, since they are read from the finished
  // tallies.
  CopyScore Build(const CopyAlignment& alignment) {
    m_score.distance = alignment.distance;
    m_score.sentSymbols = static_cast<uint32_t>(m_sent.size());
    for (const EditStep step : alignment.steps) Take(step);
    CollectConfusions();
    return m_score;
  }

 private:
  // A match or substitution consumes a symbol of both texts, a miss one of sent, an extra one of
  // copied. The side without a symbol gets kWordGap as a filler, so the flags below test the step
  // as well as the symbol.
  void Take(EditStep step) {
    const CopySymbol sent = step == EditStep::kExtra ? kWordGap : m_sent[m_at];
    const CopySymbol copied = step == EditStep::kMiss ? kWordGap : m_copied[m_copiedAt];
    if (step != EditStep::kExtra) ++m_at;
    if (step != EditStep::kMiss) ++m_copiedAt;
    const bool sentCharacter = step != EditStep::kExtra && sent != kWordGap;
    const bool copiedCharacter = step != EditStep::kMiss && copied != kWordGap;
    // A gap missed or added costs distance but is no character error: "A B" copied as "AB" has
    // distance 1 and no error counted. A gap swapped with a character, either way round, is a
    // substitution.
    if (step != EditStep::kMatch && (sentCharacter || copiedCharacter)) CountError(step);
    if (!sentCharacter) return;
    CharacterTally& tally = m_score.characters[sent];
    ++m_score.sentCharacters;
    ++tally.sent;
    if (step == EditStep::kMatch) ++tally.right;
    if (step == EditStep::kMiss) ++tally.missed;
    // The key may be kWordGap, when a character was copied as a gap.
    if (step == EditStep::kSubstitute) ++tally.takenFor[copied];
  }

  void CountError(EditStep step) {
    if (step == EditStep::kSubstitute) ++m_score.substitutions;
    if (step == EditStep::kMiss) ++m_score.misses;
    if (step == EditStep::kExtra) ++m_score.extras;
  }

  void CollectConfusions() {
    for (const auto& [sent, tally] : m_score.characters) {
      for (const auto& [copied, count] : tally.takenFor) m_score.confusions.push_back({sent, copied, count});
    }
    // Stable, so equal counts keep the order in which they were collected.
    std::stable_sort(m_score.confusions.begin(), m_score.confusions.end(),
                     [](const Confusion& a, const Confusion& b) { return a.count > b.count; });
  }

  const CopySymbols& m_sent;
  const CopySymbols& m_copied;
  size_t m_at = 0;
  size_t m_copiedAt = 0;
  CopyScore m_score;
};

}  // namespace

double CopyScore::Accuracy() const {
  // Without this, an empty text would score 1, as its error rate is 0.
  if (sentCharacters == 0) return 0;
  return std::max(0.0, 1.0 - CharacterErrorRate());
}

double CopyScore::CharacterErrorRate() const {
  if (sentCharacters == 0) return 0;
  return static_cast<double>(CharacterErrors()) / sentCharacters;
}

// With no figure for the newest character, the overall accuracy alone decides.
bool PassesLesson(double accuracy, std::optional<double> newestAccuracy) {
  return accuracy >= kPassingAccuracy && newestAccuracy.value_or(1.0) >= kPassingAccuracy;
}

// No value means the symbol was never sent, as distinct from 0, sent but never right.
std::optional<double> CopyScore::CharacterAccuracy(CopySymbol symbol) const {
  const auto found = characters.find(symbol);
  if (found == characters.end() || found->second.sent == 0) return std::nullopt;
  return static_cast<double>(found->second.right) / found->second.sent;
}

CopyScore ScoreCopy(const CopySymbols& sent, const CopySymbols& copied) {
  return ScoreBuilder(sent, copied).Build(AlignCopy(sent, copied));
}

// Rounds to one decimal, so 0.8996 reads "90.0 %"; compare the share, not this text.
std::string PercentText(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", share * 100);
  return text;
}

std::string KochVerdict(uint32_t koch, double accuracy, std::optional<double> newestAccuracy) {
  const std::string again =
      "take lesson " + std::to_string(koch) + " again (--koch " + std::to_string(koch) + ")";
  if (accuracy < kPassingAccuracy) return "stay: under 90 %, " + again;
  // The overall accuracy has passed by now, so only a newest accuracy that is present and too low
  // leads here, which is why it can be dereferenced. Lessons count from 1, hence koch - 1.
  if (!PassesLesson(accuracy, newestAccuracy)) {
    return "stay: the newest character, " + std::string(1, kKochOrder[koch - 1]) + ", is at " +
           PercentText(*newestAccuracy) + ", under 90 %: " + again;
  }
  if (koch >= kLastKochLesson) return "passed the last lesson: every character is learnt";
  return "move on: 90 % or more, take the next lesson (--koch " + std::to_string(koch + 1) + ")";
}
