// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/fist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/keying_table.h"

namespace {

constexpr uint32_t kUnit = 2646;  // 20 WPM

struct Spread {
  double marks = 0;  // standard deviation of length / machine length
  double gaps = 0;
};

// Keys the characters of text many times over and measures how far each
// mark and each gap inside a character is from the machine's length.
Spread KeyedSpread(double percent, const std::string& text, int rounds) {
  Fist fist(percent, 7);
  double markSquares = 0, gapSquares = 0;
  int markCount = 0, gapCount = 0;
  for (int round = 0; round < rounds; ++round) {
    for (char ch : text) {
      const std::string_view pattern = MorsePattern(ch);
      if (pattern.empty()) continue;
      const size_t count = (MorseUnits(pattern, false) - 1 + 3) * size_t{kUnit};
      const std::vector<MarkSpan> machine = LayMarks(pattern, kUnit, count);
      std::vector<MarkSpan> keyed = machine;
      fist.Key(keyed, count);
      EXPECT_GE(count - (keyed.back().start + keyed.back().length), 2 * kUnit - 1)
          << "the gap after " << ch << " keeps two thirds of itself";
      for (size_t i = 0; i < keyed.size(); ++i) {
        const double mark = double(keyed[i].length) / machine[i].length - 1;
        markSquares += mark * mark, ++markCount;
        if (i == 0) continue;
        const double gap = double(keyed[i].start - keyed[i - 1].start - keyed[i - 1].length) / kUnit - 1;
        gapSquares += gap * gap, ++gapCount;
      }
    }
  }
  return {std::sqrt(markSquares / markCount) * 100, std::sqrt(gapSquares / gapCount) * 100};
}

TEST(Fist, SpreadsMarksAndGapsByThePercentAsked) {
  for (double percent : {2.0, 10.0, 25.0}) {
    const Spread spread = KeyedSpread(percent, "PARIS CQ DE JA1ABC 73 0", 200);
    EXPECT_NEAR(spread.marks, percent, percent * 0.1) << percent;
    EXPECT_NEAR(spread.gaps, percent, percent * 0.1) << percent;
  }
}

TEST(Fist, TheSameSeedKeysTheSameAndAnotherDoesNot) {
  const auto keyed = [](uint64_t seed) {
    Fist fist(10, seed);
    std::vector<MarkSpan> marks = LayMarks("-.-.", kUnit, 20 * kUnit);
    fist.Key(marks, 20 * kUnit);
    std::vector<uint32_t> flat;
    for (const MarkSpan& mark : marks) flat.insert(flat.end(), {mark.start, mark.length});
    return flat;
  };
  EXPECT_EQ(keyed(3), keyed(3));
  EXPECT_NE(keyed(3), keyed(4));
}

// A slow hand's long marks in the window's short letter gap of one unit:
// scaled back so that the gap after the character keeps two thirds of
// itself.
TEST(Fist, ALongCharacterInAShortGapStillEndsInTime) {
  Fist fist(25, 1);
  for (int round = 0; round < 1000; ++round) {
    const size_t count = (MorseUnits("-----", false) - 1 + 1) * size_t{kUnit};
    std::vector<MarkSpan> marks = LayMarks("-----", kUnit, count);
    fist.Key(marks, count);
    ASSERT_LE(marks.back().start + marks.back().length, count - 2 * kUnit / 3 + 1) << round;
    for (size_t i = 1; i < marks.size(); ++i)
      ASSERT_GT(marks[i].start, marks[i - 1].start + marks[i - 1].length);
  }
}

}  // namespace
