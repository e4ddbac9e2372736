// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/score_command.h"

#include <cstdio>
#include <optional>
#include <ostream>

#include "cli/command_line.h"
#include "learn/copy_score.h"
#include "learn/lesson_record.h"
#include "learn/practice_key.h"
#include "learn/score_history.h"
#include "platform/process/exit_status.h"
#include "text/generators/koch_text.h"

namespace {

std::string JsonNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return quoted + '"';
}

// The newest character of a Koch lesson: the last of its order.
std::optional<CopySymbol> NewestCharacter(const LessonRecord* lesson) {
  if (lesson == nullptr || !KochLessonOf(*lesson)) return std::nullopt;
  return static_cast<CopySymbol>(kKochOrder[*KochLessonOf(*lesson) - 1]);
}

std::string LessonText(const LessonRecord& lesson) {
  std::string text = lesson.kind;
  if (lesson.koch) {
    text = KochLessonOf(lesson) ? "Koch lesson " : "Wabun lesson ";
    text += std::to_string(*lesson.koch);
  }
  if (lesson.speed) text += ", " + SpeedText(lesson);
  if (lesson.seed) text += ", seed " + std::to_string(*lesson.seed);
  return text;
}

std::optional<double> NewestAccuracy(const CopyScore& score, const LessonRecord* lesson) {
  const std::optional<CopySymbol> newest = NewestCharacter(lesson);
  return newest ? score.CharacterAccuracy(*newest) : std::nullopt;
}

// Whether the copy passes by the 90 % rule, the newest character included.
bool Passed(const CopyScore& score, const LessonRecord* lesson) {
  return PassesLesson(score.Accuracy(), NewestAccuracy(score, lesson));
}

// What to take next by the 90 % rule.
std::string Verdict(const CopyScore& score, const LessonRecord* lesson) {
  if (lesson == nullptr || !KochLessonOf(*lesson)) {
    return Passed(score, lesson) ? "passed: 90 % or more" : "not yet: under 90 %, practise this text again";
  }
  return KochVerdict(*KochLessonOf(*lesson), score.Accuracy(), NewestAccuracy(score, lesson));
}

std::string Counted(uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string TakenForText(const CharacterTally& tally) {
  std::string text;
  for (const auto& [copied, count] : tally.takenFor) {
    if (!text.empty()) text += ", ";
    text += SymbolName(copied) + " " + std::to_string(count);
  }
  return text;
}

// What the key's lesson record held that is left out, said once each.
void WarnOfIgnoredFields(PracticeKey& key, std::ostream& err) {
  if (!key.lesson) return;
  for (const std::string& why : key.lesson->ignored)
    ProgramLine(err) << "warning: the key's lesson record: " << why << ": it is left out";
  key.lesson->ignored.clear();
}

bool ReadInputs(const CommandLine& line, PracticeKey& key, std::string& copy, std::ostream& err) {
  std::string error;
  if (!ReadPracticeKey(line.scoreKey, key, error) || !ReadCopy(line.scoreCopy, copy, error)) {
    ProgramLine(err) << "--score: " << error;
    return false;
  }
  return true;
}

}  // namespace

std::string ScoreReport(const CopyScore& score, const LessonRecord* lesson) {
  std::string text;
  if (lesson != nullptr) text += "Lesson:    " + LessonText(*lesson) + "\n";
  // One figure, and the counts it is made of.
  text += "Accuracy:  " + PercentText(score.Accuracy()) + " (" +
          Counted(score.CharacterErrors(), "error", "errors") + " in " +
          Counted(score.sentCharacters, "character", "characters") + ": " +
          std::to_string(score.substitutions) + " wrong, " + std::to_string(score.misses) + " missed, " +
          std::to_string(score.extras) + " extra)\n";
  if (const std::optional<CopySymbol> newest = NewestCharacter(lesson)) {
    const std::optional<double> accuracy = score.CharacterAccuracy(*newest);
    text += "Newest:    " + SymbolName(*newest) + " " +
            (accuracy ? PercentText(*accuracy) : std::string("not sent")) + "\n";
  }
  text += "Verdict:   " + Verdict(score, lesson) + "\n\nCHAR   SENT  RIGHT  MISSED  TAKEN FOR\n";
  for (const auto& [symbol, tally] : score.characters) {
    char row[64];
    std::snprintf(row, sizeof row, "%-5s %5u  %5u  %6u  ", SymbolName(symbol).c_str(), tally.sent,
                  tally.right, tally.missed);
    text += row + TakenForText(tally) + "\n";
  }
  if (!score.confusions.empty()) {
    text += "\nConfusions, most frequent first:";
    for (const Confusion& confusion : score.confusions) {
      text += " " + SymbolName(confusion.sent) + "->" + SymbolName(confusion.copied) + " " +
              std::to_string(confusion.count) + ";";
    }
    text.back() = '\n';
  }
  return text;
}

std::string ScoreJson(const CopyScore& score, const LessonRecord* lesson) {
  std::string json = "{\n  \"accuracy\": " + JsonNumber(score.Accuracy()) +
                     ",\n  \"characterErrorRate\": " + JsonNumber(score.CharacterErrorRate()) +
                     ",\n  \"distance\": " + std::to_string(score.distance) +
                     ",\n  \"sentSymbols\": " + std::to_string(score.sentSymbols) +
                     ",\n  \"sentCharacters\": " + std::to_string(score.sentCharacters) +
                     ",\n  \"substitutions\": " + std::to_string(score.substitutions) +
                     ",\n  \"misses\": " + std::to_string(score.misses) +
                     ",\n  \"extras\": " + std::to_string(score.extras) +
                     ",\n  \"passed\": " + (Passed(score, lesson) ? "true" : "false");
  if (lesson != nullptr && KochLessonOf(*lesson)) {
    const uint32_t koch = *KochLessonOf(*lesson);
    const bool passed = Passed(score, lesson);
    json += ",\n  \"lesson\": " + std::to_string(koch) +
            ",\n  \"nextLesson\": " + std::to_string(passed ? std::min(koch + 1, kLastKochLesson) : koch);
    const std::optional<double> newest = score.CharacterAccuracy(*NewestCharacter(lesson));
    json += ",\n  \"newestCharacter\": " + JsonString(SymbolName(*NewestCharacter(lesson))) +
            ",\n  \"newestAccuracy\": " + (newest ? JsonNumber(*newest) : std::string("null"));
  }
  json += ",\n  \"characters\": [";
  const char* separator = "\n";
  for (const auto& [symbol, tally] : score.characters) {
    json += std::string(separator) + "    {\"character\": " + JsonString(SymbolName(symbol)) +
            ", \"sent\": " + std::to_string(tally.sent) + ", \"right\": " + std::to_string(tally.right) +
            ", \"missed\": " + std::to_string(tally.missed) + ", \"takenFor\": {";
    const char* inner = "";
    for (const auto& [copied, count] : tally.takenFor) {
      json += std::string(inner) + JsonString(SymbolName(copied)) + ": " + std::to_string(count);
      inner = ", ";
    }
    json += "}}";
    separator = ",\n";
  }
  json += "\n  ],\n  \"confusions\": [";
  separator = "";
  for (const Confusion& confusion : score.confusions) {
    json += std::string(separator) + "{\"sent\": " + JsonString(SymbolName(confusion.sent)) +
            ", \"copied\": " + JsonString(SymbolName(confusion.copied)) +
            ", \"count\": " + std::to_string(confusion.count) + "}";
    separator = ", ";
  }
  return json + "]\n}\n";
}

int RunScore(const CommandLine& line, std::ostream& out, std::ostream& err) {
  PracticeKey key;
  std::string copy;
  if (!ReadInputs(line, key, copy, err)) return kExitUsage;
  WarnOfIgnoredFields(key, err);
  const CopySymbols sent = ToCopySymbols(key.text);
  if (sent.empty()) {
    ProgramLine(err) << "--score: the key '" << line.scoreKey << "' holds no text to score against";
    return kExitUsage;
  }
  // --koch names the lesson of a key that does not; a key's own record wins.
  std::optional<LessonRecord> lesson = key.lesson;
  if (!lesson && line.job.source.koch) {
    lesson = LessonRecord();
    lesson->kind = "koch";
    lesson->koch = line.job.source.koch;
  }
  const CopyScore score = ScoreCopy(sent, ToCopySymbols(copy));
  const LessonRecord* known = lesson ? &*lesson : nullptr;
  out << (line.json ? ScoreJson(score, known) : ScoreReport(score, known)) << std::flush;
  if (line.noHistory) return 0;
  const std::string path = ScoreHistory::DefaultPath();
  std::string error = "neither XDG_DATA_HOME nor HOME is set";
  if (path.empty() || !ScoreHistory(path).Append(CopyHistoryEntry(score, known), error)) {
    ProgramLine(err) << "the score is not kept: " << error << " (--no-history scores without keeping)";
    return kExitFailure;
  }
  return 0;
}
