// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/lesson_record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>

#include "text/generators/koch_text.h"
#include "text/wabun.h"

namespace {

std::optional<uint32_t> Number(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A field's value holds no space or control character, so that the line
// splits back as it was written.
bool IsPlainValue(std::string_view value) {
  for (const char ch : value) {
    if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7f) return false;
  }
  return !value.empty();
}

std::string Shown(std::string_view value) {
  std::string shown;
  for (const char ch : value.substr(0, 40)) {
    const auto byte = static_cast<unsigned char>(ch);
    shown += std::isprint(byte) ? ch : '?';
  }
  return value.size() > 40 ? shown + "..." : shown;
}

// A number field, or nullopt with the reason in ignored.
std::optional<uint32_t> NumberField(LessonRecord& record, std::string_view name, std::string_view value) {
  const std::optional<uint32_t> number = Number(value);
  if (!number) record.ignored.push_back(std::string(name) + " '" + Shown(value) + "' is not a number");
  return number;
}

void TakeField(LessonRecord& record, std::string_view name, std::string_view value) {
  if (name == "kind") {
    if (IsLessonKind(value)) {
      record.kind = value;
    } else {
      record.ignored.push_back("kind '" + Shown(value) + "' is no kind of lesson Sorvane writes");
    }
  }
  if (name == "lesson") record.koch = NumberField(record, name, value);
  if (name == "speed") record.speed = NumberField(record, name, value);
  if (name == "farnsworth") record.farnsworth = NumberField(record, name, value);
  if (name == "unit") record.wordsPerMinute = value == "wpm";
  if (name == "seed") record.seed = NumberField(record, name, value);
  if (name == "focus") {
    if (IsFocusValue(value)) {
      record.focus = value;
    } else {
      record.ignored.push_back("focus '" + Shown(value) + "' holds characters that cannot be sent");
    }
  }
  if (name == "date") record.date = value;
}

}  // namespace

std::string LessonNoteLine(const LessonRecord& record) {
  std::string line(kLessonNotePrefix);
  line += " kind=" + record.kind;
  if (record.koch) line += " lesson=" + std::to_string(*record.koch);
  if (record.speed) line += " speed=" + std::to_string(*record.speed);
  line += record.wordsPerMinute ? " unit=wpm" : " unit=ups";
  if (record.farnsworth) line += " farnsworth=" + std::to_string(*record.farnsworth);
  if (record.seed) line += " seed=" + std::to_string(*record.seed);
  if (IsPlainValue(record.focus)) line += " focus=" + record.focus;
  if (IsPlainValue(record.date)) line += " date=" + record.date;
  return line;
}

std::optional<LessonRecord> ParseLessonNote(std::string_view line) {
  if (!line.starts_with(kLessonNotePrefix)) return std::nullopt;
  line.remove_prefix(kLessonNotePrefix.size());
  LessonRecord record;
  while (!line.empty()) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const size_t end = std::min(line.find_first_of(" \t\r"), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    const size_t equals = field.find('=');
    if (equals != std::string_view::npos)
      TakeField(record, field.substr(0, equals), field.substr(equals + 1));
  }
  const bool wabun = record.kind == "wabun";
  const uint32_t last = wabun ? kLastWabunLesson : kLastKochLesson;
  if (record.koch && (*record.koch < kFirstKochLesson || *record.koch > last)) {
    record.ignored.push_back("lesson " + std::to_string(*record.koch) +
                             (wabun ? " is no Wabun lesson (2 to 52)" : " is no Koch lesson (2 to 40)"));
    record.koch.reset();
  }
  return record;
}

std::optional<uint32_t> KochLessonOf(const LessonRecord& record) {
  if (record.kind == "wabun") return std::nullopt;
  return record.koch;
}

bool IsLessonKind(std::string_view kind) {
  constexpr std::array<std::string_view, 8> kKinds = {"koch",  "random", "words", "abbreviations",
                                                      "calls", "qso",    "wabun", "text"};
  return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end();
}

bool IsFocusValue(std::string_view focus) {
  if (focus == "newest" || focus == "weak") return true;
  return !focus.empty() && std::all_of(focus.begin(), focus.end(), [](char ch) {
    const auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return kKochOrder.find(upper) != std::string_view::npos;
  });
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string SpeedText(const LessonRecord& record) {
  if (!record.speed) return "-";
  std::string text = std::to_string(*record.speed);
  if (record.farnsworth) {
    // Appended, not added up: GCC 12 at -O3 takes "/" + string for an
    // overlapping copy (-Wrestrict).
    text += '/';
    text += std::to_string(*record.farnsworth);
  }
  return text + (record.wordsPerMinute ? " WPM" : " u/s");
}
