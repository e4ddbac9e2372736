// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a practice file was made of, written with its answer key so that a
// copy can be scored against the lesson with no more than two file names.
// One line of "name=value" fields after kLessonNotePrefix:
//   Sorvane lesson: kind=koch lesson=5 speed=20 unit=ups farnsworth=12 seed=5 date=2026-12-16T21:04:05Z
// kind is koch, random, words, abbreviations, calls, qso, wabun or text (drill
// and sending only in the history); unit is ups (units per second) or wpm;
// fields not known to a reader are skipped, so that later ones may be added.
// A key is anyone's file: a known field whose value is not one Sorvane writes
// (a kind of its own, a number that is none, a focus with characters that
// cannot be sent) is left out, and said in ignored.
struct LessonRecord {
  std::string kind = "text";
  std::optional<uint32_t> koch;        // the Koch lesson, 2 to 40 (to 52 for kind wabun)
  std::optional<uint32_t> speed;       // in unit
  std::optional<uint32_t> farnsworth;  // the spacing speed, in unit
  bool wordsPerMinute = false;         // unit: wpm rather than units per second
  std::optional<uint32_t> seed;
  std::string focus;                 // how the characters were drawn: newest, weak, or the characters named
  std::string date;                  // when the file was made, UTC, ISO 8601
  std::vector<std::string> ignored;  // what a read left out, and why: "kind 'x' is no kind of lesson"
};

// The Latin Koch lesson of record: its lesson, unless it is a Wabun one (kind
// wabun, whose lesson counts kWabunLessonOrder), which the Latin order's
// verdicts and newest character would get wrong.
std::optional<uint32_t> KochLessonOf(const LessonRecord& record);

// The kinds an export writes in its key.
bool IsLessonKind(std::string_view kind);
// newest, weak, or characters that can be sent (in either case).
bool IsFocusValue(std::string_view focus);

inline constexpr std::string_view kLessonNotePrefix = "Sorvane lesson:";

// The one line, without a line end.
std::string LessonNoteLine(const LessonRecord& record);

// Reads a line LessonNoteLine wrote; nullopt for any other line.
std::optional<LessonRecord> ParseLessonNote(std::string_view line);

// "2026-12-16T21:04:05Z" for now.
std::string UtcNow();

// "20 WPM", "20/12 WPM" with a spacing speed, "20 u/s".
std::string SpeedText(const LessonRecord& record);
