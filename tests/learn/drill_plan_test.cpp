// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/drill_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/random_text.h"

namespace {

constexpr double kQuickMs = 300;
constexpr double kSlowMs = 451;  // over 1.5 times the median of quick answers

// Plays a whole drill of K (M weighs nothing to speak of, so every draw is
// K): answers[i] says how turn i is answered, r right, w wrong, s right but
// slowly; past the script, right. Returns each turn as its come-back count
// (0 a new character, n its nth return), in the order played.
std::string Play(uint32_t newCharacters, const std::string& answers) {
  CRandomText::Seed(1);
  DrillPlan plan("KM", {1000000, 1}, newCharacters);
  std::string turns;
  while (const std::optional<DrillPlan::Turn> turn = plan.Next()) {
    EXPECT_EQ(turn->character, 'K');
    const char how = turns.size() < answers.size() ? answers[turns.size()] : 'r';
    turns += static_cast<char>('0' + turn->comeBack);
    plan.Record(*turn, how == 'w' ? 'M' : 'K', how == 's' ? kSlowMs : kQuickMs);
    if (turns.size() > 100) break;  // a plan that never ends
  }
  return turns;
}

TEST(DrillPlan, CountsNewCharactersAndBringsMissedOnesBackWithinTheDrill) {
  struct Case {
    const char* name;
    uint32_t newCharacters;
    const char* answers;
    const char* turns;
  } cases[] = {
      {"all right: the count alone", 5, "", "00000"},
      {"a wrong one comes back after two others, beside the count", 5, "w", "000100"},
      {"two wrong in a row come back in their order", 4, "ww", "000110"},
      {"a slow right one comes back after four others", 10, "rrrrs", "00000000010"},
      {"right when it came back: once is enough", 3, "rwrr", "0001"},
      {"missed at the end: it comes back at once, at most three times", 3, "rrwwww", "000123"},
      {"missed each time: three returns each, then it is left to later draws", 2, "wwwwwwww", "00112233"},
      {"slow again when it came back: back again", 12, "rrrrsrrrrs", "00000000010002"},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.newCharacters, c.answers), c.turns) << c.name;
}

TEST(DrillPlan, AQuickEnoughAnswerDoesNotComeBack) {
  CRandomText::Seed(1);
  DrillPlan plan("KM", {1000000, 1}, 1);
  for (int i = 0; i < 4; ++i) plan.Record({'K', 0}, 'k', kQuickMs);  // small letters are right too
  plan.Record({'M', 0}, 'M', 449);
  ASSERT_TRUE(plan.Next().has_value());
  EXPECT_FALSE(plan.Next().has_value()) << "under 1.5 times the median: nothing to come back";
}

TEST(DrillPlan, TalliesTriesRightAndTheMedianReaction) {
  DrillPlan plan("KM", {1, 1}, 4);
  for (const double ms : {300.0, 500.0, 400.0, 900.0}) plan.Record({'K', 0}, ms == 900.0 ? 'M' : 'K', ms);
  const DrillPlan::Tally& k = plan.Tallies().at('K');
  EXPECT_EQ(k.tries, 4u);
  EXPECT_EQ(k.right, 3u);
  EXPECT_DOUBLE_EQ(k.MedianMs(), 450);
  EXPECT_DOUBLE_EQ(DrillPlan::Tally().MedianMs(), 0);
}

}  // namespace
