// SPDX-License-Identifier: GPL-3.0-or-later
// The options of an export as the command line reads them: each value
// checked as it is parsed, and what the command line alone says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// --- the options ------------------------------------------------------------------

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  // Words the usage error names, or empty when the line is an export.
  std::string errorHas;
};

class PracticeFileOptions : public ::testing::TestWithParam<OptionCase> {};

// Bad values are refused with a message that names the option; good ones
// parse. The values themselves are checked where the files are.
TEST_P(PracticeFileOptions, AreCheckedWhenParsed) {
  const OptionCase& c = GetParam();
  std::vector<std::string> arguments = {"--export", "o.flac"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  arguments.push_back("lesson.txt");
  const CommandLine line = ParseCommandLine(arguments);
  if (c.errorHas.empty()) {
    EXPECT_EQ(line.action, CommandLine::Action::kExport) << line.error;
  } else {
    EXPECT_EQ(line.action, CommandLine::Action::kUsageError);
    EXPECT_NE(line.error.find(c.errorHas), std::string::npos) << line.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PracticeFileOptions,
    ::testing::Values(OptionCase{"edges_range_ends", {"--edges=0", "--edges", "10"}, ""},
                      OptionCase{"edges_fraction", {"--edges=2.5"}, ""},
                      OptionCase{
                          "edges_above_ten", {"--edges=10.5"}, "--edges takes milliseconds from 0 to 10"},
                      OptionCase{"edges_negative", {"--edges=-1"}, "--edges"},
                      OptionCase{"edges_not_a_number", {"--edges=nan"}, "--edges"},
                      OptionCase{"edges_empty", {"--edges="}, "--edges"},
                      OptionCase{"noise_range_ends", {"--noise=-10", "--noise", "30"}, ""},
                      OptionCase{"noise_below", {"--noise=-10.1"}, "--noise takes"},
                      OptionCase{"noise_above", {"--noise=31"}, "-10 to 30"},
                      OptionCase{"noise_infinite", {"--noise=inf"}, "--noise"},
                      OptionCase{"speak_default_voice", {"--speak"}, ""},
                      OptionCase{"speak_voice", {"--speak=de", "--speak-pause", "0"}, ""},
                      OptionCase{"speak_empty_voice", {"--speak="}, "--speak"},
                      OptionCase{"speak_pause_above", {"--speak", "--speak-pause=61"}, "--speak-pause takes"},
                      OptionCase{"speak_pause_alone", {"--speak-pause=2"}, "--speak-pause goes with --speak"},
                      OptionCase{"chapter", {"--chapter", "1440"}, ""},
                      OptionCase{"chapter_zero", {"--chapter=0"}, "--chapter takes whole minutes"},
                      OptionCase{"chapter_fraction", {"--chapter=1.5"}, "--chapter"},
                      OptionCase{"title", {"--title", "Lesson 5"}, ""},
                      OptionCase{"title_empty", {"--title="}, "--title"},
                      OptionCase{"bitrate_not_a_number", {"--bitrate", "fast"}, "--bitrate"},
                      OptionCase{"rate_below", {"--rate", "7999"}, "--rate takes samples per second"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PracticeFileOptionsParsed, SpeakTakesItsVoiceOnlyAfterEquals) {
  CommandLine line = ParseCommandLine({"--export", "o.wav", "--speak", "lesson.txt"});
  EXPECT_EQ(line.job.sound.speak, "en");
  EXPECT_EQ(line.job.source.file, "lesson.txt");
  EXPECT_EQ(ParseCommandLine({"--export", "o.wav", "--speak=de", "lesson.txt"}).job.sound.speak, "de");
  EXPECT_EQ(ParseCommandLine({"--export", "-", "--format=wav", "--chapter=5", "t"}).error,
            "--chapter writes files named after OUT, not standard output");
  EXPECT_EQ(ParseCommandLine({"--title=x"}).error, "--title goes with --export or --wav");
}

// --wav writes WAV whatever the name says; a name of another format is
// most likely a slip, and it is said.
TEST(PracticeFileOptionsRun, WavIntoAnotherExtensionWarns) {
  TempDir dir;
  TempDir config;
  ScopedEnvironment settings("XDG_CONFIG_HOME", config.Path().string());
  const std::string text = dir.Write("lesson.txt", "E");
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("a.mp3"), text}, out, err), 0);
  EXPECT_NE(err.find("'" + dir.File("a.mp3") + "' will hold WAV"), std::string::npos) << err;
  ASSERT_EQ(RunTool({"--wav", dir.File("a.wav"), text}, out, err), 0);
  EXPECT_EQ(err, "");
}

}  // namespace
