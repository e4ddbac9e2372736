// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/score_history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

HistoryEntry Entry(uint32_t koch, double accuracy) {
  HistoryEntry entry;
  entry.time = "2026-12-16T21:00:00Z";
  entry.lesson.kind = "koch";
  entry.lesson.koch = koch;
  entry.lesson.speed = 20;
  entry.lesson.wordsPerMinute = true;
  entry.sentCharacters = 50;
  entry.characterErrors = 3;
  entry.distance = 4;
  entry.accuracy = accuracy;
  entry.characters["K"] = {12, 11};
  return entry;
}

std::vector<HistoryEntry> ReadAll(const ScoreHistory& history, std::vector<std::string>& warnings) {
  std::vector<HistoryEntry> entries;
  HistoryWarnings said;
  std::string error;
  EXPECT_TRUE(history.Read([&](HistoryEntry&& entry) { entries.push_back(std::move(entry)); }, said, error))
      << error;
  warnings = said.Lines();
  return entries;
}

// The cells of a CSV line as a spreadsheet reads them (RFC 4180), written
// apart from the program's own reader.
std::vector<std::string> SpreadsheetCells(const std::string& line) {
  std::vector<std::string> cells(1);
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '"' && cells.back().empty()) {
      for (++i; i < line.size() && !(line[i] == '"' && (i + 1 == line.size() || line[i + 1] != '"')); ++i) {
        if (line[i] == '"') ++i;
        cells.back() += line[i];
      }
      ++i;  // the closing quote
    } else if (line[i] == ',') {
      cells.emplace_back();
      ++i;
    } else {
      cells.back() += line[i++];
    }
  }
  return cells;
}

TEST(ScoreHistory, LinesReadBackWithTheCharactersCsvHolds) {
  HistoryEntry entry = Entry(40, 0.925);
  entry.lesson.focus = "\",=/";  // a focus of the characters " , = /
  entry.characters = {{",", {3, 2}}, {"=", {4, 4}}, {"\"", {1, 0}}, {"/", {2, 1}}, {"{AR}", {1, 1}}};
  HistoryEntry back;
  ASSERT_TRUE(ParseHistoryLine(HistoryLine(entry).substr(0, HistoryLine(entry).size() - 1), back));
  EXPECT_EQ(back.lesson.focus, entry.lesson.focus);
  EXPECT_EQ(back.lesson.koch, 40u);
  EXPECT_TRUE(back.lesson.wordsPerMinute);
  EXPECT_NEAR(back.accuracy, 1 - 3.0 / 50, 1e-9) << "the accuracy of its sent and errors columns";
  ASSERT_EQ(back.characters.size(), 5u);
  EXPECT_EQ(back.characters.at("=").sent, 4u);
  EXPECT_EQ(back.characters.at("\"").right, 0u);
  for (const char* bad :
       {"", "a,b", "2026,koch,5,20,,wpm,,\"\",50,3,4,90.0,\"K=1/2\"",  // more right than sent
        "2026,koch,5,20,,wpm,,,50,3,4,90.0,K=2/1/x",                   // a time that is no number
        "2026,a,b\"c,5,20,,wpm,,,50,3,4,90.0,",                        // a kind that held a comma
        "2026,koch,5,20,,wpm,,\"\",50,3,4,nan,\"\"", "2026,koch,x,20,,wpm,,\"\",50,3,4,90.0,\"\""}) {
    EXPECT_FALSE(ParseHistoryLine(bad, back)) << bad;
  }
}

// Whatever a cell holds, the line is one CSV record of 13 cells that a
// spreadsheet shows as text (no cell starts with a formula's sign) and the
// history reads back as it was.
TEST(ScoreHistory, EveryCellIsCsvAndNoneIsAFormula) {
  for (const std::string hostile :
       {"a,b\"c", "=cmd|' /C calc'!A0", "@SUM(1)", "+1", "-1", "\tK", "\rK", "'=", "''", "x\ny", "\"\""}) {
    HistoryEntry entry = Entry(5, 0.9);
    entry.lesson.kind = hostile;
    entry.lesson.focus = hostile;
    entry.characters = {{"+", {1, 1}}, {"-", {2, 1}}, {"=", {3, 3}}, {"@", {1, 0}}, {"K", {4, 4, 310}}};
    const std::string line = HistoryLine(entry);
    ASSERT_EQ(line.back(), '\n');
    const std::vector<std::string> cells = SpreadsheetCells(line.substr(0, line.size() - 1));
    ASSERT_EQ(cells.size(), 13u) << line;
    for (const std::string& cell : cells) {
      EXPECT_TRUE(cell.empty() || std::string("=+-@\t\r").find(cell[0]) == std::string::npos) << line;
    }
    if (hostile.find('\n') != std::string::npos) continue;  // no reader splits a line inside a cell
    HistoryEntry back;
    ASSERT_TRUE(ParseHistoryLine(line.substr(0, line.size() - 1), back)) << line;
    EXPECT_EQ(back.lesson.kind, hostile);
    EXPECT_EQ(back.lesson.focus, hostile);
    EXPECT_EQ(back.characters.size(), 5u);
    EXPECT_EQ(back.characters.at("K").medianMs, 310u);
    EXPECT_FALSE(back.characters.at("=").medianMs);
  }
}

// Lines an older version wrote: every cell quoted or none, an apostrophe
// sent first in the characters cell, an accuracy that counted the gaps.
TEST(ScoreHistory, OlderLinesStillRead) {
  HistoryEntry back;
  ASSERT_TRUE(
      ParseHistoryLine("2026-12-16T21:00:00Z,koch,5,20,,wpm,5,\"\",50,2,4,93.2,\"'=2/2 K=10/9\"", back));
  EXPECT_EQ(back.characters.at("'").sent, 2u) << "the apostrophe is the character sent, not a mark";
  EXPECT_NEAR(back.accuracy, 0.96, 1e-9) << "1 - errors / sent, whatever the column said";
  ASSERT_TRUE(ParseHistoryLine("2026-12-16T21:00:00Z,drill,5,20,,wpm,,,8,7,7,12.5,E=8/1", back));
  EXPECT_EQ(back.Kind(), PracticeKind::kDrill);
  EXPECT_NEAR(back.accuracy, 0.125, 1e-9);
}

TEST(ScoreHistory, GoesUnderXdgDataHomeOrElseHome) {
  {
    ScopedEnvironment data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(ScoreHistory::DefaultPath(), "/data/sorvane/history.csv");
  }
  ScopedEnvironment home("HOME", "/home/learner");
  for (const char* unusable : {"", "relative/path"}) {
    ScopedEnvironment data("XDG_DATA_HOME", unusable);
    EXPECT_EQ(ScoreHistory::DefaultPath(), "/home/learner/.local/share/sorvane/history.csv");
  }
}

TEST(ScoreHistory, TwentyProcessesAppendingAtOnceLoseNothing) {
  TempDir dir;
  const ScoreHistory history(dir.File("deep/folder/history.csv"));
  constexpr int kProcesses = 20;
  constexpr int kScoresEach = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::string error;
      for (int i = 0; i < kScoresEach; ++i) {
        if (!history.Append(Entry(static_cast<uint32_t>(2 + p), i / 100.0), error)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> warnings;
  const std::vector<HistoryEntry> entries = ReadAll(history, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(entries.size(), static_cast<size_t>(kProcesses * kScoresEach));
  std::vector<int> perLesson(kProcesses + 2);
  for (const HistoryEntry& entry : entries) ++perLesson.at(*entry.lesson.koch);
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(perLesson[2 + p], kScoresEach);
  const std::string text = TempDir::Read(history.Path());
  EXPECT_EQ(text.rfind(kHistoryHeader, 0), 0u) << "one header, at the top";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kProcesses * kScoresEach + 1);
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "no blank line";
}

TEST(ScoreHistory, TornLastLineIsSkippedWithAWarningAndTheNextScoreStartsItsOwnLine) {
  TempDir dir;
  const std::string whole = std::string(kHistoryHeader) + HistoryLine(Entry(5, 0.95));
  const ScoreHistory history(dir.Write("history.csv", whole + "2026-12-16T21:01:00Z,koch,5,2"));
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadAll(history, warnings).size(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("torn"), std::string::npos) << warnings[0];

  std::string error;
  ASSERT_TRUE(history.Append(Entry(6, 0.5), error)) << error;
  warnings.clear();
  const std::vector<HistoryEntry> entries = ReadAll(history, warnings);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].lesson.koch, 6u);
  EXPECT_EQ(warnings.size(), 1u) << "the torn line, now ended, still does not read";
}

// A full disk, as a file-size limit: the line does not go in, and what was
// there is kept byte for byte.
TEST(ScoreHistory, AFailedAppendLeavesTheOldLinesIntact) {
  TempDir dir;
  const ScoreHistory history(dir.File("history.csv"));
  std::string error;
  ASSERT_TRUE(history.Append(Entry(5, 0.95), error));
  const std::string before = TempDir::Read(history.Path());
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{before.size() + 10, before.size() + 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(history.Append(Entry(6, 0.5), error) ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the append must fail";
  EXPECT_EQ(TempDir::Read(history.Path()), before);
}

// A FIFO, a device or a directory where the history goes is refused at
// once, for writing and for reading, and named for what it is; a FIFO that
// nobody writes to would otherwise hang the read for ever.
TEST(ScoreHistory, OnlyARegularFileIsAHistory) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder"));
  const std::vector<std::pair<std::string, std::string>> places = {
      {dir.File("fifo"), "is a FIFO, not a regular file"},
      {"/dev/null", "is a character device, not a regular file"},
      {dir.File("folder"), "is a directory, not a regular file"}};
  for (const auto& [path, message] : places) {
    const ScoreHistory history(path);
    std::string error;
    EXPECT_FALSE(history.Append(Entry(5, 0.9), error)) << path;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    error.clear();
    HistoryWarnings warnings;
    EXPECT_FALSE(history.Read([](HistoryEntry&&) {}, warnings, error)) << path;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A history of many bad lines says ten of them and how many more; a line
// far too long is skipped without being kept whole.
TEST(ScoreHistory, WarningsStopAfterTen) {
  TempDir dir;
  std::string text = std::string(kHistoryHeader) + std::string(200000, 'x') + "\n";
  for (int i = 0; i < 500; ++i) text += "not a session\n";
  text += HistoryLine(Entry(7, 0.9));
  std::vector<std::string> warnings;
  const std::vector<HistoryEntry> entries = ReadAll(ScoreHistory(dir.Write("h.csv", text)), warnings);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].lesson.koch, 7u);
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_NE(warnings[0].find("line 2 of"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings.back().find("and 491 more lines"), std::string::npos) << warnings.back();
}

TEST(ScoreHistory, AMissingFileIsAnEmptyHistory) {
  TempDir dir;
  std::vector<std::string> warnings;
  EXPECT_TRUE(ReadAll(ScoreHistory(dir.File("none.csv")), warnings).empty());
}

}  // namespace
