// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/course_state.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A Koch copy of lesson at accuracy, its characters "K=sent/right ...".
HistoryEntry Copy(uint32_t lesson, double accuracy, std::map<std::string, HistoryEntry::Counts> characters,
                  const char* kind = "koch") {
  HistoryEntry entry;
  // The kind decides which course a copy counts for: "koch" for the Latin one, "wabun" for the
  // other, while "words" moves neither.
  entry.lesson.kind = kind;
  entry.lesson.koch = lesson;
  entry.accuracy = accuracy;
  entry.characters = std::move(characters);
  return entry;
}

// A pass needs 90 % overall and 90 % on the character the lesson adds: M at 9 of 10 moves lesson 2
// on to 3, while U at 8 of 10 holds lesson 3 back despite 92 % overall. A copy with no counts for
// the new character is judged by its overall accuracy alone.
TEST(CourseState, TheLastKochCopySaysWhichLessonIsNext) {
  struct Case {
    const char* name;
    std::vector<HistoryEntry> history;
    uint32_t lesson;
  } cases[] = {
      {"nothing copied yet", {}, 2},
      {"passed", {Copy(2, 0.95, {{"K", {10, 10}}, {"M", {10, 9}}})}, 3},
      {"under 90 %", {Copy(3, 0.85, {{"U", {10, 9}}})}, 3},
      {"90 % but the new character under it", {Copy(3, 0.92, {{"U", {10, 8}}})}, 3},
      {"the last copy counts, not the best", {Copy(4, 0.97, {}), Copy(5, 0.5, {})}, 5},
      {"the last lesson stays the last", {Copy(40, 0.99, {})}, 40},
      {"other practice is passed over", {Copy(2, 0.95, {}), Copy(9, 0.2, {}, "words")}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CourseStateOf(c.history).lesson, c.lesson);
  }
}

TEST(CourseState, RecentAccuracyCountsTheLastFiveCopies) {
  std::vector<HistoryEntry> history;
  history.push_back(Copy(2, 0.1, {{"K", {10, 0}}}));  // six copies ago: left out
  // Four copies here and one below fill the window of five, so K comes to 40 of 50, or 0.8.
  // Counting the oldest copy too would give 40 of 60.
  for (int i = 0; i < 4; ++i) history.push_back(Copy(2, 0.8, {{"K", {10, 8}}}));
  history.push_back(Copy(2, 0.8, {{"K", {10, 8}}, {"M", {10, 9}}}));  // M only here
  const CourseState state = CourseStateOf(history);
  EXPECT_DOUBLE_EQ(state.recentAccuracy.at("K"), 0.8);
  EXPECT_DOUBLE_EQ(state.recentAccuracy.at("M"), 0.9);
  // A character that was not sent has no entry, which keeps it distinct from one copied at 0 %.
  EXPECT_EQ(state.recentAccuracy.count("R"), 0u);
  EXPECT_EQ(state.lastLesson, 2u);
}

TEST(CourseState, TheWabunCourseIsKeptApartFromTheLatinOne) {
  // The Latin copy comes last and fails, so a lookup that ignored the kind would answer 7 for
  // Wabun as well.
  const std::vector<HistoryEntry> history = {
      Copy(3, 0.95, {{"\u30ce", {10, 10}}, {"\u30f3", {10, 10}}, {"\u30a4", {10, 10}}}, "wabun"),
      Copy(7, 0.5, {}),
  };
  EXPECT_EQ(CourseStateOf(history, true).lesson, 4u);
  EXPECT_EQ(CourseStateOf(history, true).recentAccuracy.at("\u30a4"), 1.0);
  EXPECT_EQ(CourseStateOf(history, false).lesson, 7u);
}

TEST(CourseState, LessonCharactersFollowTheOrderByTheirNamesInTheHistory) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(LessonCharacters(2), (Names{"K", "M"}));
  // A lesson number past the end of the course is cut to the last lesson, 40, and gives that
  // lesson's characters.
  EXPECT_EQ(LessonCharacters(99).size(), 40u);
  EXPECT_EQ(LessonCharacters(3, true), (Names{"\u30ce", "\u30f3", "\u30a4"}));
  const Names wabun = LessonCharacters(LastLesson(true), true);
  ASSERT_EQ(wabun.size(), 52u);
  EXPECT_EQ(std::set<std::string>(wabun.begin(), wabun.end()).size(), 52u) << "each sign once, none lost";
  // The set above would still hold 52 names if a single one were empty, so emptiness is checked
  // separately.
  for (const std::string& name : wabun) EXPECT_FALSE(name.empty());
}

}  // namespace
