// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "render/speech.h"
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

// --- minutes as a limit -----------------------------------------------------------

struct LimitCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* minutes = "1";
  bool overrun = false;  // one piece alone passes the minutes: said on standard error
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class MinutesLimit : public PracticeLength, public ::testing::WithParamInterface<LimitCase> {
 protected:
  // The length of a WAV file of either depth, in milliseconds.
  double FileMs(const std::string& path) const {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return 0;
    sf_close(file);
    return static_cast<double>(info.frames) * 1000 / info.samplerate;
  }
};

bool Has(const std::vector<std::string>& arguments, const std::string& option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// How many cues the last piece of the printed text has: the piece --minutes
// cuts at is a contact's over (a line), a word and its repetitions, or a
// word or group; each word has a second cue for its spoken answer.
size_t LastPieceCues(const std::vector<std::string>& arguments, const std::string& text) {
  size_t words = 1;
  if (Has(arguments, "--qso")) {
    words = Groups(text.substr(text.find_last_of('\n') + 1)).size();
  } else if (const auto repeat = std::find(arguments.begin(), arguments.end(), "--repeat");
             repeat != arguments.end()) {
    words = std::stoul(*(repeat + 1));
  }
  return Has(arguments, "--speak") ? 2 * words : words;
}

// "the recording lasts 1:10.6": the length said, in milliseconds.
double SaidMs(const std::string& err) {
  const size_t at = err.find("lasts ");
  if (at == std::string::npos) return -1;
  unsigned minutes = 0;
  double seconds = 0;
  if (std::sscanf(err.c_str() + at + 6, "%u:%lf", &minutes, &seconds) != 2) return -1;
  return (minutes * 60 + seconds) * 1000;
}

// A file made with --minutes M lasts M minutes and at most one piece more
// (a group, a word or an over of a contact; a word with its repetitions;
// each with its spoken answer): the piece before the last ends within the
// minutes. One piece that passes them alone is the file, and standard error
// says so with the file's real length.
TEST_P(MinutesLimit, EndsWithinOnePieceOfThem) {
  const LimitCase& c = GetParam();
  if (Has(c.arguments, "--speak")) {
    std::string why;
    if (SpeechVoice::Open(SpeechVoice::kDefaultVoice, why) != SpeechVoice::Result::kOk) GTEST_SKIP() << why;
  }
  std::vector<std::string> arguments = {"--wav",     m_dir.File("o.wav"), "--key",  m_dir.File("o.vtt"),
                                        "--minutes", c.minutes,           "--seed", "11"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::string out, err;
  ASSERT_EQ(RunTool(arguments, out, err), 0) << err;
  const double fileMs = FileMs(m_dir.File("o.wav"));
  const double limitMs = std::stod(c.minutes) * 60000;
  const std::vector<ReadCue> cues = Cues();
  const std::string text = out.substr(0, out.find_last_not_of('\n') + 1);
  const size_t lastPiece = LastPieceCues(c.arguments, text);
  ASSERT_GE(cues.size(), lastPiece);
  EXPECT_GE(fileMs, limitMs);
  if (c.overrun) {
    EXPECT_EQ(cues.size(), lastPiece) << "one piece only";
    EXPECT_NE(err.find("warning"), std::string::npos) << err;
    EXPECT_NEAR(SaidMs(err), fileMs, 50) << err;
    return;
  }
  EXPECT_EQ(err, "");
  ASSERT_GT(cues.size(), lastPiece) << out;
  EXPECT_LT(static_cast<double>(cues[cues.size() - lastPiece - 1].end), limitMs)
      << "one piece fewer would not do: the file lasts " << fileMs << " ms";
  if (Has(c.arguments, "--qso") && !text.ends_with("{SK} EE")) {
    EXPECT_TRUE(text.ends_with("{SK}")) << "a contact cut short ends with SK: " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, MinutesLimit,
    ::testing::Values(
        LimitCase{"koch_slow", {"--koch", "5", "--speed", "5"}},
        LimitCase{"koch_fast", {"--koch", "12", "--wpm", "40"}},
        LimitCase{"koch_farnsworth", {"--koch", "9", "--wpm", "20", "--farnsworth-wpm", "8"}},
        LimitCase{"random_own_groups", {"--random", "--speed", "20"}},
        LimitCase{"wabun", {"--wabun", "--koch", "5", "--speed", "10"}},
        LimitCase{"words_slow", {"--words", "--wpm", "8"}},
        LimitCase{"words_fast", {"--words", "--speed", "40"}}, LimitCase{"calls", {"--calls", "--wpm", "20"}},
        LimitCase{"abbreviations", {"--abbreviations", "--wpm", "15"}},
        LimitCase{"qso_slow", {"--qso", "--wpm", "10"}}, LimitCase{"qso_fast", {"--qso", "--wpm", "35"}},
        LimitCase{"koch_spoken", {"--koch", "5", "--wpm", "20", "--speak", "--speak-pause", "0.5"}},
        LimitCase{"words_spoken_before", {"--words", "--wpm", "20", "--speak", "--speak-before"}},
        LimitCase{"qso_spoken", {"--qso", "--wpm", "25", "--speak"}},
        LimitCase{"koch_repeated", {"--koch", "5", "--wpm", "25", "--repeat", "3"}},
        LimitCase{"words_repeated_and_spoken", {"--words", "--wpm", "15", "--repeat", "3", "--speak"}},
        LimitCase{"a_fraction", {"--calls", "--speed", "12"}, "0.3"},
        LimitCase{"first_over_too_long", {"--qso", "--wpm", "5"}, "0.1", true},
        LimitCase{"lead_in_too_long", {"--koch", "5", "--lead-in", "10"}, "0.1", true}),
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
