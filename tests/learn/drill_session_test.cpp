// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/drill_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using std::chrono::milliseconds;

// A character from sample 44,100 on whose last mark ends 4,410 samples
// (100 ms) later, handed over at t0.
TEST(HeardCharacter, TheLastMarkEndsWhereTheHeardClockOrElseTheTimeSaysSo) {
  const DrillClock::time_point t0{std::chrono::seconds(1000)};
  const HeardCharacter played(44100, 4410, t0);
  const DrillClock::time_point now = t0 + milliseconds(500);
  struct Case {
    std::optional<uint64_t> heard;
    DrillClock::time_point now;
    std::optional<DrillClock::time_point> end;
  };
  const Case cases[] = {
      {44100 + 4409, now, std::nullopt},                    // a sample short: still to be heard
      {44100 + 4410, now, now},                             // heard this moment
      {44100 + 4410 + 2205, now, now - milliseconds(50)},   // the clock ran 50 ms past it
      {std::nullopt, t0 + milliseconds(99), std::nullopt},  // no clock: not yet its length
      {std::nullopt, t0 + milliseconds(300), t0 + milliseconds(100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(played.HeardEnd(c.heard, c.now), c.end) << (c.heard ? *c.heard : 0);
  }
}

TEST(StandingClock, TellsAClockThatStoodTooLongNotOneThatMoves) {
  const DrillClock::time_point t0{std::chrono::seconds(1000)};
  StandingClock clock(t0);
  EXPECT_FALSE(clock.StoodTooLong(0, t0 + kSoundStandsAtMost));
  EXPECT_TRUE(clock.StoodTooLong(0, t0 + kSoundStandsAtMost + milliseconds(1)));
  EXPECT_FALSE(clock.StoodTooLong(10, t0 + kSoundStandsAtMost + milliseconds(2))) << "it moved";
  EXPECT_FALSE(clock.StoodTooLong(10, t0 + 2 * kSoundStandsAtMost));
}

// The terminal and the window keep a drill in the same line: a small letter
// right, a wrong answer an error, medians in whole milliseconds and none for
// a character whose answers took no time to tell.
TEST(DrillHistoryEntry, TalliesEachCharacterAndTheWhole) {
  DrillPlan plan("KM", {1, 1}, 0);
  plan.Record({'K', 0}, 'k', 410.4);
  plan.Record({'K', 1}, 'M', 389.6);
  plan.Record({'M', 0}, 'm', 0);
  LessonRecord lesson;
  lesson.koch = 2;
  lesson.speed = 20;
  lesson.wordsPerMinute = true;
  const HistoryEntry entry = DrillHistoryEntry(lesson, plan);
  EXPECT_EQ(entry.lesson.kind, "drill");
  EXPECT_FALSE(entry.time.empty());
  EXPECT_EQ(entry.sentCharacters, 3u);
  EXPECT_EQ(entry.characterErrors, 1u);
  EXPECT_EQ(entry.distance, 1u);
  EXPECT_DOUBLE_EQ(entry.accuracy, 2.0 / 3);
  EXPECT_EQ(entry.characters.at("K").sent, 2u);
  EXPECT_EQ(entry.characters.at("K").right, 1u);
  EXPECT_EQ(entry.characters.at("K").medianMs, 400u);
  EXPECT_EQ(entry.characters.at("M").medianMs, std::nullopt);
}

}  // namespace
