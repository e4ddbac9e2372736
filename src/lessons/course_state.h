// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "learn/score_history.h"

// Where the learner stands in the Koch course, as the history says.
struct CourseState {
  // The lesson to take: the last scored Koch copy's, or the next one when
  // that copy passed (PassesLesson); the first lesson without one.
  uint32_t lesson = 2;
  // The last Koch copy's lesson and accuracy; unset before the first.
  std::optional<uint32_t> lastLesson;
  std::optional<double> lastAccuracy;
  // Each character's share right in the last kRecentCopies Koch copies that
  // sent it, by its name ("K", "{AR}"); missing when none did.
  std::map<std::string, double> recentAccuracy;
};

// How many of the last Koch copies a character's recent accuracy counts.
inline constexpr size_t kRecentCopies = 5;

// The state after the copies of sessions (oldest first); other sessions
// are passed over.
CourseState CourseStateOf(const std::vector<HistoryEntry>& sessions);

// The characters Koch lesson lesson teaches, in the course's order.
std::string LessonCharacters(uint32_t lesson);
