// SPDX-License-Identifier: GPL-3.0-or-later
// A practice file as a learner makes it, with the real program: a 10-minute
// Koch lesson 5 with Farnsworth spacing, a speed ramp and a WebVTT key, as
// Ogg Vorbis. Read back by its envelope, the recording holds the key's text
// at the key's times.
//
// Usage: practice_lesson_test PATH_TO_SORVANE [GTEST OPTIONS]

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/answer_key_reader.h"
#include "support/envelope_decoder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

std::string g_program;

// Runs the program with arguments; returns its exit status, or -1.
int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv = {g_program.data()};
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, g_program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(PracticeLesson, TenMinutesOfKochLessonFiveDecodeToTheKeyAtItsTimes) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  const std::string audio = dir.File("lesson.ogg");
  const std::string key = dir.File("lesson.vtt");
  // Characters at 20 units per second spaced at 12, both one faster every 2
  // minutes up to 24 spaced at 16.
  ASSERT_EQ(RunProgram({"--export", audio, "--koch", "5", "--count", "1320", "--seed", "5", "--speed", "20",
                        "--farnsworth", "12", "--ramp", "2", "--ramp-to", "24", "--key", key}),
            0);

  const envelope_decoder::Audio recording = envelope_decoder::ReadAudio(audio);
  ASSERT_EQ(recording.rate, 44100);
  const double seconds = static_cast<double>(recording.samples.size()) / recording.rate;
  EXPECT_GE(seconds, 600.0);
  EXPECT_LE(seconds, 660.0);

  // Dots at 20 are 2,205 samples, dashes at 24 5,511; the gaps inside a
  // character are at most 2,205, those after it at least 3 units at 16
  // (8,268), and words are parted by at least 10 units at 16 (27,560), the
  // gaps after characters by at most 3 units at 12 (11,025).
  const double slowUnit = 44100.0 / 20;
  const std::vector<envelope_decoder::Word> words = envelope_decoder::Words(
      envelope_decoder::Marks(recording), 2 * slowUnit, 2 * slowUnit, 6 * 44100.0 / 12);
  const std::vector<answer_key_reader::ReadCue> cues =
      answer_key_reader::ReadSubtitles(TempDir::Read(key), /*numbered=*/false);
  ASSERT_EQ(words.size(), cues.size());
  ASSERT_GT(cues.size(), 200u);
  // The envelope places an edge within a few milliseconds: its 2 ms window
  // and the codec's smearing.
  constexpr double kToleranceMs = 5;
  for (size_t i = 0; i < cues.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i + 1) + " of " + std::to_string(cues.size()));
    EXPECT_EQ(words[i].text, cues[i].text);
    EXPECT_NEAR(static_cast<double>(words[i].start) * 1000 / 44100, static_cast<double>(cues[i].start),
                kToleranceMs);
    EXPECT_NEAR(static_cast<double>(words[i].end) * 1000 / 44100, static_cast<double>(cues[i].end),
                kToleranceMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH_TO_SORVANE\n", argv[0]);
    return 2;
  }
  g_program = argv[1];
  return RUN_ALL_TESTS();
}
