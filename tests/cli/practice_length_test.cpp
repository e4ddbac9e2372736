// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/answer_key_reader.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using answer_key_reader::ReadCue;

// Exports read the settings file: each test has an empty folder of its own
// (random practice then draws capital letters).
class PracticeLength : public ::testing::Test {
 protected:
  PracticeLength() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}

  // Exports arguments into o.wav with a key in o.vtt; returns the text
  // printed on standard output, without its line end.
  std::string Export(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--wav", m_dir.File("o.wav"), "--key", m_dir.File("o.vtt")});
    std::string out, err;
    EXPECT_EQ(RunTool(arguments, out, err), 0) << err;
    return out.empty() ? out : out.substr(0, out.size() - 1);
  }
  std::vector<uint8_t> Samples(const std::string& name = "o.wav") const {
    return WavSamples(TempDir::Read(m_dir.File(name)));
  }
  std::vector<ReadCue> Cues(const std::string& name = "o.vtt") const {
    return answer_key_reader::ReadSubtitles(TempDir::Read(m_dir.File(name)), false);
  }

  TempDir m_dir;
  ScopedEnvironment m_config;
};

std::vector<std::string> Groups(const std::string& text) {
  std::vector<std::string> groups;
  std::istringstream words(text);
  for (std::string group; words >> group;) groups.push_back(group);
  return groups;
}

// Milliseconds to the first sample that is not silence.
double FirstSoundMs(const std::vector<uint8_t>& samples) {
  const auto sound = std::find_if(samples.begin(), samples.end(), [](uint8_t v) { return v != 128; });
  return static_cast<double>(sound - samples.begin()) * 1000 / 44100;
}

// --- the lead-in -------------------------------------------------------------

struct LeadInCase {
  const char* name;
  std::vector<std::string> arguments;  // "TEXT" is a file holding PARIS
  uint64_t firstCueMs;
};

void PrintTo(const LeadInCase& c, std::ostream* os) {
  *os << c.name;
}

class LeadIn : public PracticeLength, public ::testing::WithParamInterface<LeadInCase> {};

// The file and its key start with the lead-in's silence: generated practice
// sounds its first mark right after it, a file's text after its word gap too.
TEST_P(LeadIn, IsSilenceBeforeTheFirstCue) {
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    if (argument == "TEXT") argument = m_dir.Write("t.txt", "PARIS");
  }
  Export(arguments);
  const std::vector<ReadCue> cues = Cues();
  ASSERT_FALSE(cues.empty());
  EXPECT_EQ(cues.front().start, GetParam().firstCueMs);
  // The first mark starts at phase zero: its first sample is 128 as well.
  EXPECT_NEAR(FirstSoundMs(Samples()), static_cast<double>(GetParam().firstCueMs), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LeadIn,
    ::testing::Values(LeadInCase{"koch_default", {"--koch", "5", "--count", "11", "--seed", "1"}, 1000},
                      LeadInCase{"random_none", {"--random", "--count", "20", "--lead-in", "0"}, 0},
                      LeadInCase{"random_longest", {"--random", "--count", "5", "--lead-in", "60"}, 60000},
                      // a word gap of 7 units of 50 ms
                      LeadInCase{"file_two_and_a_half", {"TEXT", "--speed", "20", "--lead-in", "2.5"}, 2850},
                      LeadInCase{"file_in_wpm", {"TEXT", "--wpm", "20", "--word-space", "7"}, 1240}),
    [](const auto& row) { return std::string(row.param.name); });

// Every chapter starts with the lead-in, and those after the first with the
// word gap after it; each chapter's key counts the lead-in.
TEST_F(PracticeLength, EveryChapterStartsWithTheLeadIn) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "PARIS ";
  Export({m_dir.Write("t.txt", text), "--speed", "30", "--chapter", "1", "--lead-in", "1.5"});
  for (const char* chapter : {"01", "02"}) {
    SCOPED_TRACE(chapter);
    const std::vector<ReadCue> cues = Cues(std::string("o-") + chapter + ".vtt");
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues.front().start, 1500u + 7 * 1470 * 1000 / 44100);
    EXPECT_NEAR(FirstSoundMs(Samples(std::string("o-") + chapter + ".wav")), 1733.3, 0.1);
  }
}

// --- groups ---------------------------------------------------------------------

struct GroupCase {
  const char* name;
  std::vector<std::string> arguments;
  size_t groupLength;
  std::string allowed;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << c.name;
}

class GroupLength : public PracticeLength, public ::testing::WithParamInterface<GroupCase> {};

// Every group has exactly the length asked for, single spaces between them,
// and the recording's key has the same groups.
TEST_P(GroupLength, IsExact) {
  const GroupCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--speed", "60"});
  const std::string text = Export(arguments);
  EXPECT_EQ(text.find("  "), std::string::npos);
  const std::vector<std::string> groups = Groups(text);
  ASSERT_GE(groups.size(), 2u);
  for (const std::string& group : groups) {
    EXPECT_EQ(group.size(), c.groupLength) << group;
    EXPECT_EQ(group.find_first_not_of(c.allowed), std::string::npos) << group;
  }
  const std::vector<ReadCue> cues = Cues();
  ASSERT_EQ(cues.size(), groups.size());
  for (size_t i = 0; i < cues.size(); ++i) EXPECT_EQ(cues[i].text, groups[i]);
}

const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

INSTANTIATE_TEST_SUITE_P(
    Cli, GroupLength,
    ::testing::Values(
        GroupCase{"random_fives", {"--random", "--groups", "5", "--count", "120"}, 5, kLetters},
        GroupCase{"random_ones", {"--random", "--groups=1", "--count", "50"}, 1, kLetters},
        GroupCase{"koch_threes", {"--koch", "7", "--groups", "3", "--count", "100"}, 3, "KMURESN"},
        GroupCase{"koch_longest",
                  {"--koch", "40", "--groups", "50", "--count", "153"},
                  50,
                  "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'"},
        GroupCase{"koch_default_five", {"--koch", "2", "--count", "60"}, 5, "KM"},
        GroupCase{"random_to_minutes", {"--random", "--groups", "4", "--minutes", "0.2"}, 4, kLetters}),
    [](const auto& row) { return std::string(row.param.name); });

// --- minutes ------------------------------------------------------------------

struct MinutesCase {
  const char* name;
  std::vector<std::string> arguments;
  double minutes;
  size_t groupLength;  // 0: random practice's own groups
};

void PrintTo(const MinutesCase& c, std::ostream* os) {
  *os << c.name;
}

class Minutes : public PracticeLength, public ::testing::WithParamInterface<MinutesCase> {};

// The recording lasts the minutes (its lead-in included) and stops with the
// group that reaches them: the group before the last one ended before them.
TEST_P(Minutes, FillThemToWithinOneGroup) {
  const MinutesCase& c = GetParam();
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"--minutes", std::to_string(c.minutes), "--seed", "77"});
  const std::string text = Export(arguments);
  const std::vector<std::string> groups = Groups(text);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(text.back(), groups.back().back()) << "the text ends with a whole group";
  if (c.groupLength != 0) {
    for (const std::string& group : groups) EXPECT_EQ(group.size(), c.groupLength) << group;
  }
  const double minuteMs = c.minutes * 60000;
  EXPECT_GE(static_cast<double>(Samples().size()) * 1000 / 44100, minuteMs);
  const std::vector<ReadCue> cues = Cues();
  ASSERT_EQ(cues.size(), groups.size());
  EXPECT_LT(static_cast<double>(cues[cues.size() - 2].end), minuteMs) << "one group fewer would not do";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Minutes,
    ::testing::Values(MinutesCase{"koch_at_speed_20", {"--koch", "5", "--speed", "20"}, 0.5, 5},
                      MinutesCase{"random_farnsworth_wpm",
                                  {"--random", "--groups", "5", "--wpm", "20", "--farnsworth-wpm", "10"},
                                  1,
                                  5},
                      MinutesCase{"random_own_groups", {"--random", "--speed", "30"}, 0.2, 0},
                      MinutesCase{"koch_long_lead_in",
                                  {"--koch", "9", "--groups", "4", "--speed", "15", "--lead-in", "20"},
                                  0.5,
                                  4},
                      MinutesCase{"koch_ramp", {"--koch", "3", "--speed", "20", "--ramp", "0.1"}, 0.4, 5}),
    [](const auto& row) { return std::string(row.param.name); });

// The seed decides the groups and so the file, with --groups and --minutes.
TEST_F(PracticeLength, TheSameSeedGivesTheSameMinutes) {
  const std::vector<std::string> arguments = {"--random", "--groups", "5", "--minutes",
                                              "0.2",      "--speed",  "40"};
  auto run = [&](const char* seed) {
    std::vector<std::string> seeded = arguments;
    seeded.insert(seeded.end(), {"--seed", seed});
    const std::string text = Export(seeded);
    return std::make_pair(text, TempDir::Read(m_dir.File("o.wav")));
  };
  const auto first = run("5");
  EXPECT_EQ(run("5"), first);
  EXPECT_NE(run("6").first, first.first);
}

}  // namespace
