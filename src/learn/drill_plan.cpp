// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/drill_plan.h"

#include <algorithm>
#include <cctype>

#include "learn/focus.h"

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

bool IsRightAnswer(char sent, char answered) {
  return std::toupper(static_cast<unsigned char>(answered)) == static_cast<unsigned char>(sent);
}

double DrillPlan::Tally::MedianMs() const {
  return Median(reactionMs);
}

DrillPlan::DrillPlan(std::string characters, std::vector<uint32_t> weights, uint32_t newCharacters)
    : m_characters(std::move(characters)), m_weights(std::move(weights)), m_newLeft(newCharacters) {}

std::optional<DrillPlan::Turn> DrillPlan::Next() {
  // The one due soonest goes first (the earliest missed of those due alike).
  auto soonest = std::min_element(m_due.begin(), m_due.end(),
                                  [](const Due& a, const Due& b) { return a.after < b.after; });
  if (soonest != m_due.end() && (soonest->after == 0 || m_newLeft == 0)) return TakeDue(soonest);
  if (m_newLeft == 0) return std::nullopt;
  for (Due& other : m_due) other.after -= other.after > 0 ? 1 : 0;
  --m_newLeft;
  return Turn{DrawWeighted(m_characters, m_weights), 0};
}

DrillPlan::Turn DrillPlan::TakeDue(std::vector<Due>::iterator at) {
  const Turn turn = at->turn;
  m_due.erase(at);
  for (Due& other : m_due) other.after -= other.after > 0 ? 1 : 0;
  return turn;
}

void DrillPlan::Record(const Turn& turn, char answered, double reactionMs) {
  Tally& tally = m_tallies[turn.character];
  ++tally.tries;
  tally.reactionMs.push_back(reactionMs);
  const bool right = IsRightAnswer(turn.character, answered);
  const bool slow =
      m_rightReactions.size() >= kSlowAfterAnswers && reactionMs > kSlowFactor * MedianOfRightAnswers();
  if (right) {
    ++tally.right;
    m_rightReactions.push_back(reactionMs);
  }
  if ((!right || slow) && turn.comeBack < kMostComesBack) {
    m_due.push_back(
        {{turn.character, turn.comeBack + 1}, right ? kSlowComesBackAfter : kWrongComesBackAfter});
  }
}

double DrillPlan::MedianOfRightAnswers() const {
  return Median(m_rightReactions);
}
