// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/course_state.h"

#include <algorithm>

#include "learn/copy_score.h"
#include "learn/copy_text.h"
#include "text/generators/koch_text.h"
#include "text/wabun.h"

namespace {

// A character of the course's order by the name the history gives it.
std::string NameOf(uint32_t index, bool wabun) {
  if (!wabun) return std::string(1, kKochOrder[index]);
  // WabunSignByte gives the sign as one byte, which the cast turns into the symbol that SymbolName
  // knows, so both courses end up with the names the history uses as keys.
  return SymbolName(static_cast<CopySymbol>(WabunSignByte(kWabunLessonOrder.substr(index, 1))));
}

// The range check also protects the callers: they dereference lesson.koch and use it as an index
// into the course's order without testing it again.
bool IsCourseCopy(const HistoryEntry& entry, bool wabun) {
  return entry.Kind() == PracticeKind::kCopy && entry.lesson.kind == (wabun ? "wabun" : "koch") &&
         entry.lesson.koch && *entry.lesson.koch >= kFirstKochLesson &&
         *entry.lesson.koch <= LastLesson(wabun);
}

// Lesson n teaches the first n characters, so its newest one stands at index n - 1: lesson 2 looks
// up index 1. A copy that never sent it gives nullopt, which also keeps the division from a zero
// count.
std::optional<double> NewestShare(const HistoryEntry& entry, bool wabun) {
  const auto found = entry.characters.find(NameOf(*entry.lesson.koch - 1, wabun));
  if (found == entry.characters.end() || found->second.sent == 0) return std::nullopt;
  return static_cast<double>(found->second.right) / found->second.sent;
}

}  // namespace

uint32_t LastLesson(bool wabun) {
  return wabun ? kLastWabunLesson : kLastKochLesson;
}

CourseState CourseStateOf(const std::vector<HistoryEntry>& sessions, bool wabun) {
  CourseState state;
  std::vector<const HistoryEntry*> copies;
  for (const HistoryEntry& entry : sessions)
    if (IsCourseCopy(entry, wabun)) copies.push_back(&entry);
  if (copies.empty()) return state;
  const HistoryEntry& last = *copies.back();
  state.lastLesson = *last.lesson.koch;
  state.lastAccuracy = last.accuracy;
  const bool passed = PassesLesson(last.accuracy, NewestShare(last, wabun));
  // A pass at lesson 7 gives 8, while a pass at the last lesson stays there.
  state.lesson = passed ? std::min(*last.lesson.koch + 1, LastLesson(wabun)) : *last.lesson.koch;
  std::map<std::string, std::pair<uint32_t, uint32_t>> counts;  // right, sent
  // With 8 copies and 5 counted, first is 3; the comparison keeps the unsigned subtraction from
  // wrapping when there are fewer.
  const size_t first = copies.size() > kRecentCopies ? copies.size() - kRecentCopies : 0;
  for (size_t i = first; i < copies.size(); ++i) {
    for (const auto& [name, tally] : copies[i]->characters) {
      // Counts are summed before dividing, so longer copies weigh more: 1 of 2 and 9 of 10 give 10
      // of 12, about 0.83, not the mean 0.7.
      counts[name].first += tally.right;
      counts[name].second += tally.sent;
    }
  }
  for (const auto& [name, count] : counts)
    if (count.second > 0) state.recentAccuracy[name] = static_cast<double>(count.first) / count.second;
  return state;
}

std::vector<std::string> LessonCharacters(uint32_t lesson, bool wabun) {
  std::vector<std::string> names;
  // The clamp means a lesson out of range yields the nearest lesson's names, whereas LessonSigns
  // itself answers it with an empty string.
  for (const char sign : LessonSigns(std::clamp(lesson, kFirstKochLesson, LastLesson(wabun)), wabun))
    names.push_back(SymbolName(static_cast<CopySymbol>(sign)));
  return names;
}

std::string LessonSigns(uint32_t lesson, bool wabun) {
  if (lesson < kFirstKochLesson || lesson > LastLesson(wabun)) return {};
  if (!wabun) return std::string(kKochOrder.substr(0, lesson));
  std::string signs;
  for (uint32_t i = 0; i < lesson; ++i) signs += WabunSignByte(kWabunLessonOrder.substr(i, 1));
  return signs;
}
