// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "learn/lesson_record.h"

// What a session of the history was: a copy scored against its key, a
// recognition drill, or sending practice. Each is read and charted apart.
enum class PracticeKind { kCopy, kDrill, kSending };

// The history's kind column to its kind: "drill" and "sending" are what
// they say, every other kind (koch, words, text, ...) is a copy score.
PracticeKind PracticeKindOf(const std::string& kind);

// One session kept in the history.
struct HistoryEntry {
  std::string time;  // UTC, ISO 8601
  LessonRecord lesson;
  uint32_t sentCharacters = 0;   // characters sent, the gaps between groups not counted
  uint32_t characterErrors = 0;  // wrong, missed and extra characters
  uint32_t distance = 0;         // edit distance of the whole texts, gaps included
  double accuracy = 0;           // 0 to 1: 1 - characterErrors / sentCharacters
  struct Counts {
    Counts(uint32_t sentTimes = 0, uint32_t rightTimes = 0, std::optional<uint32_t> median = std::nullopt)
        : sent(sentTimes), right(rightTimes), medianMs(median) {}
    uint32_t sent = 0;
    uint32_t right = 0;
    std::optional<uint32_t> medianMs;  // a drill's median reaction time, when kept
  };
  std::map<std::string, Counts> characters;  // by SymbolName

  PracticeKind Kind() const { return PracticeKindOf(lesson.kind); }
};

// What a read of the history had to skip: the first kShownWarnings
// warnings, and how many more there were.
struct HistoryWarnings {
  static constexpr size_t kShownWarnings = 10;
  std::vector<std::string> shown;
  size_t more = 0;
  void Add(std::string warning);
  // The warnings as lines to print, the last saying "and N more" when some
  // were left out.
  std::vector<std::string> Lines() const;
};

// The learner's history: one CSV file, one line a session, never rewritten.
// The columns are
//   time,kind,lesson,speed,farnsworth,unit,seed,focus,sent,errors,distance,accuracy,characters
// with accuracy in percent and characters as "K=12/11 M=10/9 ..."
// (sent/right per character, and a drill's median reaction time in
// milliseconds as a third figure where it is kept, "K=12/11/420"): one
// column, so that each session is one line written at once and two files can
// never disagree. Each field is written as RFC 4180 says; a text cell that
// would start with = + - @, a tab, a CR or an apostrophe starts with an
// apostrophe, so that a spreadsheet shows it as text, and a read takes that
// apostrophe off again.
class ScoreHistory {
 public:
  explicit ScoreHistory(std::string path) : m_path(std::move(path)) {}

  // $XDG_DATA_HOME/sorvane/history.csv, or ~/.local/share/sorvane/history.csv
  // when XDG_DATA_HOME is unset, empty or relative; empty when neither it
  // nor HOME is set.
  static std::string DefaultPath();

  // Appends entry, creating the folder and the file (with its header) on
  // first use. Only a regular file is written: a FIFO, device, socket,
  // directory or symbolic link in its place is refused at once, never waited
  // on. The line goes in with one write() to a descriptor opened with
  // O_APPEND while an flock() is held, so that sessions written at once never
  // mix; after a torn last line (a crash) it starts a line of its own; a
  // write that fails part way (a full disk) is cut off again, so the old
  // lines stay as they were. False with the reason in error.
  bool Append(const HistoryEntry& entry, std::string& error) const;

  // Reads the history as a stream, oldest first, handing each session that
  // reads to take, so that memory stays the same whatever the file's size.
  // A torn last line or a line that does not read is skipped and warnings
  // says so. A missing file is an empty history. False with the reason in
  // error when the file cannot be read or is no regular file (never waited
  // on).
  bool Read(const std::function<void(HistoryEntry&&)>& take, HistoryWarnings& warnings,
            std::string& error) const;

  // The last `last` sessions of each kind, oldest first: what a focused
  // lesson weighs. As Read.
  bool ReadRecent(size_t last, std::vector<HistoryEntry>& entries, HistoryWarnings& warnings,
                  std::string& error) const;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// The history's session of a scored copy of lesson (null: not known), made
// now.
struct CopyScore;
HistoryEntry CopyHistoryEntry(const CopyScore& score, const LessonRecord* lesson);

// The CSV line of entry, with its line end; and back. Exposed for tests.
std::string HistoryLine(const HistoryEntry& entry);
bool ParseHistoryLine(const std::string& line, HistoryEntry& entry);
extern const char* const kHistoryHeader;
