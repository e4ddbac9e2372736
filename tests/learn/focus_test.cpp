// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/focus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/random_text.h"

namespace {

HistoryEntry Session(std::map<std::string, HistoryEntry::Counts> characters) {
  HistoryEntry entry;
  entry.time = "2026-12-16T20:00:00Z";
  entry.characters = std::move(characters);
  return entry;
}

TEST(Focus, WeighsEachCharacterAsItsModeSays) {
  EXPECT_EQ(FocusWeights("KMURE", "newest", {}), (std::vector<uint32_t>{1000, 1000, 1000, 1000, 2000}));
  EXPECT_EQ(FocusWeights("KMURE", "mE", {}), (std::vector<uint32_t>{1000, 2000, 1000, 1000, 2000}));
  EXPECT_EQ(FocusWeights("KMU", "weak", {}), (std::vector<uint32_t>{1000, 1000, 1000}))
      << "no history: alike";
  // K never wrong (the floor), M wrong 1 in 4, U never sent (as the
  // weakest); only the last sessions count.
  std::vector<HistoryEntry> history(kFocusSessions, Session({{"K", {10, 10}}, {"M", {8, 6}}}));
  history.insert(history.begin(), Session({{"K", {10, 0}}}));
  EXPECT_EQ(FocusWeights("KMU", "weak", history), (std::vector<uint32_t>{50, 250, 250}));
}

HistoryEntry Drill(std::map<std::string, HistoryEntry::Counts> characters) {
  HistoryEntry entry = Session(std::move(characters));
  entry.lesson.kind = "drill";
  return entry;
}

// Ten lessons where M is the weak one (1 in 4 wrong) and E sound (1 in 20),
// then a short drill that went badly on E: the drills together weigh at
// most half the copied characters, so E stays behind M, and a drill of
// hundreds of answers still cannot outweigh the copies. A slow right answer
// counts half an error.
TEST(Focus, ADrillNeverOutweighsTheLessons) {
  std::vector<HistoryEntry> history(kFocusSessions, Session({{"M", {8, 6}}, {"E", {20, 19}}}));
  history.push_back(Drill({{"E", {8, 1}}}));
  const std::vector<uint32_t> shortDrill = FocusWeights("ME", "weak", history);
  EXPECT_GT(shortDrill[0], shortDrill[1]) << "M weighs more than E";
  history.back() = Drill({{"E", {800, 0}}});
  const std::vector<uint32_t> longDrill = FocusWeights("ME", "weak", history);
  // Copies: E 10 wrong of 200; the drill scaled to 140 answers, all wrong.
  EXPECT_EQ(longDrill[1], 1000 * 150 / 340);
  EXPECT_EQ(
      FocusWeights("MKE", "weak", {Drill({{"M", {4, 4, 400}}, {"K", {4, 4, 420}}, {"E", {4, 4, 900}}})}),
      (std::vector<uint32_t>{50, 50, 500}))
      << "with no copies a drill counts in full, E slow against the drill's median";
}

TEST(Focus, DrawsInProportionToTheWeights) {
  CRandomText::Seed(27);
  const std::vector<uint32_t> weights = {1000, 1000, 1000, 1000, 2000};
  std::map<char, int> drawn;
  constexpr int kDraws = 60000;
  for (int i = 0; i < kDraws; ++i) ++drawn[DrawWeighted("KMURE", weights)];
  EXPECT_NEAR(drawn['E'] / double(kDraws), 2.0 / 6, 0.01);
  EXPECT_NEAR(drawn['K'] / double(kDraws), 1.0 / 6, 0.01);
}

TEST(Focus, TheNamedCharactersMustBeInTheLesson) {
  EXPECT_EQ(FocusError("KMURE", "mre", "Koch lesson 5"), "");
  EXPECT_EQ(FocusError("KMURE", "weak", "Koch lesson 5"), "");
  EXPECT_EQ(FocusError("KMURE", "KX", "Koch lesson 5"),
            "--focus names 'X', which Koch lesson 5 does not hold (it holds KMURE)");
}

// From the command line: the same seed gives the same focused lesson, and
// the newest character comes about twice as often as each other.
TEST(Focus, KochLessonLeansOnItsNewestCharacterReproducibly) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
  const std::vector<std::string> arguments = {"--wav",  dir.File("o.wav"), "--koch", "5",      "--focus",
                                              "newest", "--count",         "3000",   "--seed", "9"};
  std::string first, second, err;
  ASSERT_EQ(RunTool(arguments, first, err), 0) << err;
  ASSERT_EQ(RunTool(arguments, second, err), 0) << err;
  EXPECT_EQ(first, second);
  std::map<char, int> counts;
  for (const char ch : first) ++counts[ch];
  EXPECT_NEAR(counts['E'] / double(counts['K']), 2.0, 0.3);
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), "--koch", "5", "--focus", "Q"}, first, err), 2);
  EXPECT_NE(err.find("--focus names 'Q'"), std::string::npos) << err;
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), "--random", "--focus", "newest"}, first, err), 2);
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.Write("t.txt", "KM"), "--focus", "weak"}, first, err),
            2);
}

}  // namespace
