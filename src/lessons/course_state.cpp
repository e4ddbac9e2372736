// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/course_state.h"

#include <algorithm>

#include "learn/copy_score.h"
#include "text/generators/koch_text.h"

namespace {

bool IsKochCopy(const HistoryEntry& entry) {
  return entry.Kind() == PracticeKind::kCopy && entry.lesson.kind == "koch" && entry.lesson.koch &&
         *entry.lesson.koch >= kFirstKochLesson && *entry.lesson.koch <= kLastKochLesson;
}

std::optional<double> NewestShare(const HistoryEntry& entry) {
  const std::string newest(1, kKochOrder[*entry.lesson.koch - 1]);
  const auto found = entry.characters.find(newest);
  if (found == entry.characters.end() || found->second.sent == 0) return std::nullopt;
  return static_cast<double>(found->second.right) / found->second.sent;
}

}  // namespace

CourseState CourseStateOf(const std::vector<HistoryEntry>& sessions) {
  CourseState state;
  std::vector<const HistoryEntry*> copies;
  for (const HistoryEntry& entry : sessions)
    if (IsKochCopy(entry)) copies.push_back(&entry);
  if (copies.empty()) return state;
  const HistoryEntry& last = *copies.back();
  state.lastLesson = *last.lesson.koch;
  state.lastAccuracy = last.accuracy;
  const bool passed = PassesLesson(last.accuracy, NewestShare(last));
  state.lesson = passed ? std::min(*last.lesson.koch + 1, kLastKochLesson) : *last.lesson.koch;
  std::map<std::string, std::pair<uint32_t, uint32_t>> counts;  // right, sent
  const size_t first = copies.size() > kRecentCopies ? copies.size() - kRecentCopies : 0;
  for (size_t i = first; i < copies.size(); ++i) {
    for (const auto& [name, tally] : copies[i]->characters) {
      counts[name].first += tally.right;
      counts[name].second += tally.sent;
    }
  }
  for (const auto& [name, count] : counts)
    if (count.second > 0) state.recentAccuracy[name] = static_cast<double>(count.first) / count.second;
  return state;
}

std::string LessonCharacters(uint32_t lesson) {
  return std::string(kKochOrder.substr(0, std::clamp(lesson, kFirstKochLesson, kLastKochLesson)));
}
