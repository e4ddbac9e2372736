// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/heard_text.h"

#include <gtest/gtest.h>

namespace {

// "E<T": E at samples [0, 100), the gap switch without samples at 100, T at
// [100, 300).
TEST(HeardText, CountsACharacterOnceItsFirstSampleHasSounded) {
  HeardText text;
  text.Sent(1, 0, 100);
  text.Sent(2, 100, 100);
  text.Sent(3, 100, 300);
  const struct {
    uint64_t heard;
    uint32_t characters;
  } steps[] = {{0, 0}, {1, 1}, {99, 1}, {100, 2}, {101, 3}, {50, 3}, {300, 3}};
  for (const auto& step : steps) EXPECT_EQ(text.Heard(step.heard), step.characters) << step.heard;
}

TEST(HeardText, SaysWhenTheNextCharacterWillCountAsHeard) {
  HeardText text;
  EXPECT_EQ(text.NextHeardAt(), 0u);
  text.Sent(1, 0, 100);
  text.Sent(2, 100, 100);
  EXPECT_EQ(text.NextHeardAt(), 1u);
  text.Heard(1);
  EXPECT_EQ(text.NextHeardAt(), 100u) << "a character without samples";
}

TEST(HeardText, ResetStartsANewTextAtNothingHeard) {
  HeardText text;
  text.Sent(1, 0, 100);
  EXPECT_EQ(text.Heard(10), 1u);
  text.Sent(2, 100, 200);
  text.Reset();
  EXPECT_EQ(text.Heard(150), 0u);
  text.Sent(1, 200, 300);
  EXPECT_EQ(text.Heard(200), 0u);
  EXPECT_EQ(text.Heard(201), 1u);
}

}  // namespace
