// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_tables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

TEST(SettingsTables, SpeedsFastestFirstWithWholeSampleUnits) {
  const char* labels[] = {"超高速", "高速", "一級", "二級", "三級", "入門"};
  const uint32_t values[] = {30, 20, 15, 10, 7, 5};
  static_assert(std::size(labels) == kSpeedCount && std::size(values) == kSpeedCount);
  for (size_t i = 0; i < kSpeedCount; ++i) {
    EXPECT_STREQ(kSpeedLabels[i], labels[i]) << i;
    EXPECT_EQ(kSpeedValues[i], values[i]) << i;
    EXPECT_EQ(44100 % kSpeedValues[i], 0u) << kSpeedValues[i];
  }
}

TEST(SettingsTables, TonesLowestFirstLabelledInDecimal) {
  const uint32_t values[] = {500, 600, 700, 800, 900, 1000, 1500};
  static_assert(std::size(values) == kToneCount);
  for (size_t i = 0; i < kToneCount; ++i) {
    EXPECT_EQ(kToneValues[i], values[i]) << i;
    EXPECT_EQ(kToneLabels[i], std::to_string(kToneValues[i]));
  }
}

}  // namespace
