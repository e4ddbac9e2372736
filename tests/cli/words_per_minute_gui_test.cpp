// SPDX-License-Identifier: GPL-3.0-or-later
// On the GUI binary: a course's answer sheets need a GUI application for fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/envelope_decoder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// PARIS is the word of words per minute: 31 units of marks and the gaps
// inside its characters, 4 letter gaps of 3 and a word gap of 7 make 50.
// The character speed is read from each P (.--.: 10 units from its first
// mark's start to its last's), the effective speed from one word's start to
// the next; starts against starts, so that the envelope's lag cancels out.
struct Reading {
  std::string text;
  std::vector<double> wordWpm;  // the character speed of each word
  double effectiveWpm = 0;
};

Reading ReadSpeeds(const std::string& path, double wpm, double spacingSeconds) {
  const envelope_decoder::Audio audio = envelope_decoder::ReadAudio(path);
  const double unit = audio.rate * 1.2 / wpm;
  const double spacing = audio.rate * spacingSeconds;
  const std::vector<envelope_decoder::Mark> marks = envelope_decoder::Marks(audio);
  const std::vector<envelope_decoder::Word> words =
      envelope_decoder::Words(marks, 2 * unit, 2 * unit, 5 * spacing);
  Reading reading;
  size_t mark = 0;
  for (const envelope_decoder::Word& word : words) {
    reading.text += (reading.text.empty() ? "" : " ") + word.text;
    while (mark < marks.size() && marks[mark].start < word.start) ++mark;
    if (mark + 3 >= marks.size()) break;
    const double pSpan = static_cast<double>(marks[mark + 3].start - marks[mark].start) / audio.rate;
    reading.wordWpm.push_back(1.2 * 10 / pSpan);
  }
  if (words.size() > 1) {
    const double period = static_cast<double>(words.back().start - words.front().start) / audio.rate /
                          static_cast<double>(words.size() - 1);
    reading.effectiveWpm = 60 / period;
  }
  return reading;
}

class WordsPerMinute : public ::testing::Test {
 protected:
  WordsPerMinute() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}

  std::string Export(const std::string& text, std::vector<std::string> options) {
    const std::string out = m_dir.File("o.wav");
    options.insert(options.begin(), {"--wav", out, m_dir.Write("t.txt", text)});
    std::string stdoutText, err;
    EXPECT_EQ(RunTool(options, stdoutText, err), 0) << err;
    return out;
  }

  TempDir m_dir;
  ScopedEnvironment m_config;
};

std::string Repeated(const std::string& word, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i > 0 ? " " : "") + word;
  return text;
}

struct SpeedCase {
  const char* name;
  std::vector<std::string> options;
  double characterWpm;
  double effectiveWpm;
  double spacingSeconds;  // of one unit of the gaps after characters and words
  int words = 12;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
  *os << c.name;
}

class DecodedSpeed : public WordsPerMinute, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DecodedSpeed, IsTheOneAskedForWithinOnePercent) {
  const SpeedCase& c = GetParam();
  const std::string text = Repeated("PARIS", c.words);
  const Reading reading = ReadSpeeds(Export(text, c.options), c.characterWpm, c.spacingSeconds);
  EXPECT_EQ(reading.text, text);
  ASSERT_EQ(reading.wordWpm.size(), static_cast<size_t>(c.words));
  for (double wpm : reading.wordWpm) EXPECT_NEAR(wpm, c.characterWpm, c.characterWpm / 100);
  EXPECT_NEAR(reading.effectiveWpm, c.effectiveWpm, c.effectiveWpm / 100);
}

// The Farnsworth spacing unit by the ARRL's formula: what PARIS takes at
// the effective speed, less its 31 units at the character speed, over 19.
double ArrlSpacing(double c, double s) {
  return (60 / s - 31 * 1.2 / c) / 19;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DecodedSpeed,
    ::testing::Values(
        SpeedCase{"standard_20", {"--wpm", "20", "--word-space", "7"}, 20, 20, 1.2 / 20},
        // 4,070.77 samples a unit.
        SpeedCase{"standard_13", {"--wpm", "13", "--word-space", "7"}, 13, 13, 1.2 / 13},
        // WPM means PARIS with its 7-unit word space unless told otherwise;
        // the window's word space makes it 53 units.
        SpeedCase{"standard_by_default", {"--wpm", "20"}, 20, 20, 1.2 / 20},
        SpeedCase{"window_word_space", {"--wpm", "20", "--word-space", "10"}, 20, 20 * 50.0 / 53, 1.2 / 20},
        SpeedCase{"window_speed_20", {"--speed", "20"}, 24, 24 * 50.0 / 53, 1.0 / 20},
        SpeedCase{"window_speed_standard_space", {"--speed", "20", "--word-space", "7"}, 24, 24, 1.0 / 20},
        SpeedCase{"farnsworth_18_at_5",
                  {"--wpm", "18", "--farnsworth-wpm", "5", "--word-space", "7"},
                  18,
                  5,
                  ArrlSpacing(18, 5)},
        SpeedCase{"farnsworth_25_at_13",
                  {"--wpm=25", "--farnsworth-wpm=13", "--word-space=7"},
                  25,
                  13,
                  ArrlSpacing(25, 13)},
        SpeedCase{"farnsworth_lead_in_0",
                  {"--wpm", "20", "--farnsworth-wpm", "19", "--word-space", "7", "--lead-in", "0"},
                  20,
                  19,
                  ArrlSpacing(20, 19)},
        // Word gaps of 10.8 s, longer than the sounder's buffer of 10.
        SpeedCase{"farnsworth_gaps_past_the_buffer",
                  {"--wpm", "60", "--farnsworth-wpm", "2", "--word-space", "7"},
                  60,
                  2,
                  ArrlSpacing(60, 2),
                  3}),
    [](const auto& row) { return std::string(row.param.name); });

// A unit of 4,070.77 samples (13 WPM) rounded to 4,071 would add a sample
// every 1.3 units: 100 words of PARIS would run 1,154 samples long. The
// recording is the exact length of 5,000 units to the sample.
TEST_F(WordsPerMinute, AUnitOfNoWholeSamplesDoesNotDrift) {
  const std::string out =
      Export(Repeated("PARIS", 100), {"--wpm", "13", "--word-space", "7", "--lead-in", "0"});
  // The file-input text starts with a space: 4 units, and 46 for each word
  // and 4 between them make 5,000.
  const double exact = 5000 * 44100 * 1.2 / 13;
  const std::vector<uint8_t> samples = WavSamples(TempDir::Read(out));
  EXPECT_NEAR(static_cast<double>(samples.size()), exact, 1.0);
}

// A ramp counts in the unit the speed was given in: one WPM more every 0.1
// minutes, from 20 up to 22.
TEST_F(WordsPerMinute, ARampStepsInWordsPerMinute) {
  const Reading reading = ReadSpeeds(
      Export(Repeated("PARIS", 10), {"--wpm", "20", "--word-space", "7", "--ramp", "0.1", "--ramp-to", "22"}),
      20, 1.2 / 20);
  ASSERT_EQ(reading.wordWpm.size(), 10u);
  // Words start at 1.24 s, 4.24 s, ... (6 s passed: 21 WPM), ... 12 s: 22.
  EXPECT_NEAR(reading.wordWpm.front(), 20, 0.2);
  EXPECT_NEAR(reading.wordWpm[2], 21, 0.21);
  EXPECT_NEAR(reading.wordWpm.back(), 22, 0.22);
  for (size_t i = 1; i < reading.wordWpm.size(); ++i)
    EXPECT_GE(reading.wordWpm[i], reading.wordWpm[i - 1] - 0.1);
}

// A course's "20 WPM" and "25/12 WPM" files are what their names and
// titles say: PARIS decodes to 20.0 and to 25 characters at 12.0 words a
// minute, to a tenth.
TEST_F(WordsPerMinute, ACoursesFilesHaveTheSpeedsTheyAreNamedFor) {
  m_dir.Write("paris.txt", Repeated("PARIS", 12));
  m_dir.Write("course.ini",
              "[course]\ntitle = Speeds\nspeeds = 20, 25/12\nformat = wav\nlead-in = 0\n[file paris.txt]\n");
  std::string out, err;
  ASSERT_EQ(
      RunTool({"--course", m_dir.File("course.ini"), "--out", m_dir.File("c"), "--jobs", "1"}, out, err), 0)
      << err;
  const struct {
    const char* file;
    double characterWpm;
    double effectiveWpm;
  } kFiles[] = {{"01-paris-20wpm.wav", 20, 20}, {"01-paris-25wpm-f12.wav", 25, 12}};
  for (const auto& file : kFiles) {
    const double spacing = file.characterWpm == file.effectiveWpm
                               ? 1.2 / file.characterWpm
                               : ArrlSpacing(file.characterWpm, file.effectiveWpm);
    const Reading reading = ReadSpeeds(m_dir.File(std::string("c/") + file.file), file.characterWpm, spacing);
    EXPECT_EQ(reading.text, Repeated("PARIS", 12)) << file.file;
    EXPECT_NEAR(reading.effectiveWpm, file.effectiveWpm, 0.1) << file.file;
    for (double wpm : reading.wordWpm) EXPECT_NEAR(wpm, file.characterWpm, 0.1) << file.file;
  }
}

}  // namespace
