// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "learn/score_history.h"

// Where the learner stands in a Koch course, the Latin one or Wabun's, as
// the history says.
struct CourseState {
  // The lesson to take: the last scored copy's of the course, or the next
  // one when that copy passed (PassesLesson); the first lesson without one.
  uint32_t lesson = 2;
  // The last copy's lesson and accuracy; unset before the first.
  std::optional<uint32_t> lastLesson;
  std::optional<double> lastAccuracy;
  // Each character's share right in the last kRecentCopies copies of the
  // course that sent it, by its name ("K", "{AR}", "カ"); missing when none
  // did.
  std::map<std::string, double> recentAccuracy;
};

// How many of the last copies a character's recent accuracy counts.
inline constexpr size_t kRecentCopies = 5;

// The state after the copies of the course (Wabun's with wabun) among
// sessions, oldest first; other sessions are passed over.
CourseState CourseStateOf(const std::vector<HistoryEntry>& sessions, bool wabun = false);

// The keyed bytes of the characters lesson teaches, in the course's order
// (a Wabun sign as its byte); empty when the course has no such lesson.
std::string LessonSigns(uint32_t lesson, bool wabun);

// The names of the characters lesson teaches, in the course's order, as the
// history names them.
std::vector<std::string> LessonCharacters(uint32_t lesson, bool wabun = false);

// The course's last lesson: 40 in the Latin code, 52 in Wabun.
uint32_t LastLesson(bool wabun);
