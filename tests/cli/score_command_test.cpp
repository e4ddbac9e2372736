// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/score_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/drill_command.h"
#include "learn/score_history.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// Exports a Koch lesson with its key, then scores copies of it, with the
// history and the settings in a folder of the test's own.
class ScoreCommand : public testing::Test {
 protected:
  ScoreCommand()
      : m_data("XDG_DATA_HOME", m_dir.File("data")), m_config("XDG_CONFIG_HOME", m_dir.File("config")) {}

  // The key's text: the lesson's groups, as --koch prints them.
  std::string ExportLesson(const std::string& key) {
    // The fixed seed makes each call send the same text, whatever the key's format. The tool
    // prints the text it sent, which serves the tests as a perfect copy.
    std::string out, err;
    EXPECT_EQ(RunTool({"--wav", m_dir.File("l.wav"), "--koch", "5", "--count", "60", "--seed", "5", "--wpm",
                       "20", "--key", m_dir.File(key)},
                      out, err),
              0)
        << err;
    return out;
  }

  // Returns the exit status. In these tests 0 means scored, 1 that the history could not be read
  // or kept, and 2 that the input was refused.
  int Score(const std::vector<std::string>& arguments) { return RunTool(arguments, m_out, m_err); }

  // Reads the history at the path the tool uses. One that was never written has to read as empty
  // and without error: the tests that keep nothing rely on it.
  std::vector<HistoryEntry> History() const {
    std::vector<HistoryEntry> entries;
    HistoryWarnings warnings;
    std::string error;
    EXPECT_TRUE(
        ScoreHistory(ScoreHistory::DefaultPath())
            .Read([&](HistoryEntry&& entry) { entries.push_back(std::move(entry)); }, warnings, error))
        << error;
    return entries;
  }

  // Has to come before the two environment members: members are initialised in the order of
  // declaration, and both take their value from this folder.
  TempDir m_dir;
  ScopedEnvironment m_data;
  ScopedEnvironment m_config;
  std::string m_out, m_err;
};

// No --koch is given to --score, so lesson, speed and seed can come only from the key, in each of
// its four formats. Each round adds an entry to one history, hence the four at the end.
TEST_F(ScoreCommand, TheKeyAloneTellsTheLessonAndTheVerdict) {
  for (const char* key : {"k.vtt", "k.srt", "k.lrc", "k.txt"}) {
    SCOPED_TRACE(key);
    const std::string text = ExportLesson(key);
    ASSERT_EQ(Score({"--score", m_dir.File(key), m_dir.Write("copy.txt", text)}), 0) << m_err;
    EXPECT_NE(m_out.find("Koch lesson 5, 20 WPM, seed 5"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("Accuracy:  100.0 %"), std::string::npos) << m_out;
    // The Koch order begins KMURE, so E is the newest character of lesson 5; with all copied right
    // the next lesson is 6.
    EXPECT_NE(m_out.find("Newest:    E 100.0 %"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("(--koch 6)"), std::string::npos) << m_out;
  }
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history.back().lesson.koch, 5u);
  // The --count 60 of the export includes spaces; the history counts the 50 characters without
  // them.
  EXPECT_EQ(history.back().sentCharacters, 50u);
}

// Each E is copied wrong, so the newest character scores 0 and the lesson stays at 5. The copy
// gets small letters where the report shows capitals: case does not count in the comparison.
TEST_F(ScoreCommand, AWeakCopyStaysAndJsonSaysWhatWasTakenForWhat) {
  std::string text = ExportLesson("k.vtt");
  // Every E copied as T and every U as A: 13 of 59 wrong.
  for (char& ch : text) ch = ch == 'E' ? 't' : ch == 'U' ? 'a' : ch;
  ASSERT_EQ(Score({"--score", m_dir.File("k.vtt"), m_dir.Write("copy.txt", text), "--json", "--no-history"}),
            0);
  EXPECT_NE(m_out.find("\"passed\": false"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("\"nextLesson\": 5"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("\"newestAccuracy\": 0.0000"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("{\"sent\": \"E\", \"copied\": \"T\", \"count\": 5}"), std::string::npos) << m_out;
  EXPECT_TRUE(History().empty()) << "--no-history keeps nothing";
}

// A plain text holds no lesson record, so --koch names the lesson. The newest character of lesson
// 7 is N, which this text does not contain; a perfect copy still leads to lesson 8.
TEST_F(ScoreCommand, KochNamesTheLessonOfAPlainText) {
  ASSERT_EQ(Score({"--score", m_dir.Write("k.txt", "KMRSU KMRSU"), m_dir.Write("c.txt", "KMRSU KMRSU"),
                   "--koch", "7", "--no-history"}),
            0);
  EXPECT_NE(m_out.find("Koch lesson 7"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("(--koch 8)"), std::string::npos) << m_out;
}

TEST_F(ScoreCommand, BadInputExitsWithTwoAndKeepsNothing) {
  const std::string key = m_dir.Write("k.txt", "KMRSU");
  // Each row pairs a command line with a part of its message. The one good file serves as both key
  // and copy, so that a row is refused for its own mistake. Lesson 3 holds K, M and U, which is
  // why Q is no focus for it.
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"--score", m_dir.File("none.txt"), key}, "cannot open"},
      {{"--score", key, m_dir.File("none.txt")}, "cannot open"},
      {{"--score", key, m_dir.Path().string()}, "not a regular file"},
      {{"--score", m_dir.Write("empty.vtt", "WEBVTT\n\n"), key}, "holds no text"},
      {{"--score", key}, "--score needs the copy"},
      {{"--score", key, key, key}, "--score takes one copy"},
      {{"--score", key, key, "--speed", "20"}, "--speed does not go with --score"},
      {{"--score", key, key, "--wav", "o.wav"}, "--score does not go with --wav"},
      {{"--json", key}, "--json goes with --score"},
      {{"--progress", "p.jpg"}, "ending in .svg, .png or .html"},
      {{"--progress", "p.svg", "q.svg"}, "at most one file"},
      {{"--drill"}, "--drill needs the lesson: --koch N"},
      {{"--drill", "--koch", "3", key}, "--drill takes no file"},
      {{"--drill", "--koch", "3", "--noise", "5"}, "--noise does not go with --drill"},
      {{"--drill", "--koch", "3", "--focus", "Q"}, "--focus names 'Q', which Koch lesson 3 does not hold"},
      {{"--drill", "--score", key, key}, "give one of --score, --progress and --drill"},
  };
  for (const auto& [arguments, message] : rows) {
    EXPECT_EQ(Score(arguments), 2) << arguments[1];
    EXPECT_NE(m_err.find(message), std::string::npos) << m_err;
  }
  EXPECT_TRUE(History().empty());
}

// RunDrill() is called directly, so that the test can hand it a descriptor. A regular file with
// readable answers shows that the refusal depends on the kind of descriptor and not on its
// content.
TEST_F(ScoreCommand, TheDrillNeedsATerminal) {
  const int notATerminal = ::open(m_dir.Write("answers.txt", "KMR").c_str(), O_RDONLY | O_CLOEXEC);
  std::ostringstream out, err;
  EXPECT_EQ(RunDrill(ParseCommandLine({"--drill", "--koch", "3"}), notATerminal, out, err), 2);
  EXPECT_NE(err.str().find("run it on a terminal"), std::string::npos) << err.str();
  ::close(notATerminal);
}

// 19 of 20 right is 95 %, but the newest character, E, was one of two: the
// lesson is not passed while it is under 90 %. One figure, one error.
TEST_F(ScoreCommand, TheVerdictStaysWhileTheNewestCharacterIsUnder90Percent) {
  // Three groups of five and KMREE make 20 characters, two of them E. The copy has T for the last
  // one: 1 of 20 is wrong, and E is at 1 of 2, 50 %.
  const std::string key = m_dir.Write("k.txt", "KMRSU KMRSU KMRSU KMREE");
  ASSERT_EQ(Score({"--score", key, m_dir.Write("c.txt", "KMRSU KMRSU KMRSU KMRET"), "--koch", "5"}), 0)
      << m_err;
  EXPECT_NE(m_out.find("Accuracy:  95.0 % (1 error in 20 characters: 1 wrong, 0 missed, 0 extra)"),
            std::string::npos)
      << m_out;
  EXPECT_EQ(m_out.find("CER"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("Newest:    E 50.0 %"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("Verdict:   stay: the newest character, E, is at 50.0 %, under 90 %"),
            std::string::npos)
      << m_out;
  // Run with --no-history so that the one entry checked below is the first run's.
  ASSERT_EQ(Score({"--score", key, m_dir.File("c.txt"), "--koch", "5", "--json", "--no-history"}), 0);
  EXPECT_NE(m_out.find("\"passed\": false"), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("\"nextLesson\": 5"), std::string::npos) << m_out;
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_NEAR(history[0].accuracy, 0.95, 1e-9) << "the history keeps the figure the report shows";
  EXPECT_EQ(history[0].sentCharacters, 20u);
  EXPECT_EQ(history[0].characterErrors, 1u);
}

// A key's lesson record is anyone's text: what is not a value Sorvane
// writes is left out with a warning, and the rest still counts.
TEST_F(ScoreCommand, AKeysLessonRecordIsCheckedFieldByField) {
  // The kind, the speed, which has the letter O for a zero, and the focus are unusable; the lesson
  // and the seed are good. The first = after focus ends the name, so the value itself begins with
  // =.
  const std::string key = m_dir.Write(
      "k.vtt",
      "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nKMRSU\n\n"
      "NOTE Sorvane lesson: kind=a,b\"c lesson=5 speed=2O unit=wpm seed=7 focus==cmd|'/C'!A0\n\n");
  ASSERT_EQ(Score({"--score", key, m_dir.Write("c.txt", "KMRSU")}), 0) << m_err;
  EXPECT_NE(m_err.find("kind 'a,b\"c' is no kind of lesson Sorvane writes: it is left out"),
            std::string::npos)
      << m_err;
  EXPECT_NE(m_err.find("speed '2O' is not a number"), std::string::npos) << m_err;
  EXPECT_NE(m_err.find("focus '=cmd|'/C'!A0' holds characters that cannot be sent"), std::string::npos)
      << m_err;
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].lesson.kind, "text");
  EXPECT_EQ(history[0].lesson.koch, 5u);
  EXPECT_EQ(history[0].lesson.seed, 7u);
  EXPECT_FALSE(history[0].lesson.speed);
  EXPECT_EQ(history[0].lesson.focus, "");
}

// A FIFO, a device or a directory where the history goes: the score is
// shown, nothing waits, and the exit status says it was not kept.
TEST_F(ScoreCommand, AHistoryThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string key = m_dir.Write("k.txt", "KMRSU");
  const std::string history = ScoreHistory::DefaultPath();
  // Nothing has been scored yet, so the folder that is to hold the history has to be made first.
  std::filesystem::create_directories(std::filesystem::path(history).parent_path());
  // Opening a FIFO plainly waits for its other end. Nobody opens that here, so a tool that did so
  // would hang and not return 1.
  ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
  EXPECT_EQ(Score({"--score", key, key}), 1);
  EXPECT_NE(m_out.find("Accuracy:  100.0 %"), std::string::npos);
  EXPECT_NE(m_err.find("is a FIFO, not a regular file"), std::string::npos) << m_err;
  EXPECT_EQ(Score({"--progress"}), 1);
  EXPECT_NE(m_err.find("is a FIFO, not a regular file"), std::string::npos) << m_err;
  // Weak focus takes its weights from the history; an unusable one must not stop the export, hence
  // 0.
  EXPECT_EQ(Score({"--wav", m_dir.File("o.wav"), "--koch", "5", "--count", "10", "--focus", "weak"}), 0)
      << "a focused lesson weighs every character alike: " << m_err;
}

TEST_F(ScoreCommand, AnUnwritableHistoryIsSaidAndTheScoreStillShown) {
  // Takes the name XDG_DATA_HOME points to, so no folder for the history can be made there.
  m_dir.Write("data", "a file where the folder would go");
  const std::string key = m_dir.Write("k.txt", "KMRSU");
  EXPECT_EQ(Score({"--score", key, key}), 1);
  EXPECT_NE(m_out.find("Accuracy:  100.0 %"), std::string::npos);
  EXPECT_NE(m_err.find("the score is not kept"), std::string::npos) << m_err;
}

}  // namespace
