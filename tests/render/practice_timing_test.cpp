// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/practice_timing.h"
#include "support/export_run.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

// Whole exports with Farnsworth timing and speed ramps against the
// independent model of the stream. The speeds of each word are worked out by
// hand as well, so that the model itself is pinned: the file-input text
// starts with a word gap, and a ramp step of 0.1 minutes is 264,600 samples.
struct TimingCase {
  const char* name;
  ExportJob::Timing options;
  morse_reference::Timing timing;
  std::vector<uint32_t> wordSpeeds;  // empty: not worked out by hand
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

class TimedExport : public ::testing::TestWithParam<TimingCase> {
 protected:
  TimedExport() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}
  TempDir m_dir;
  ScopedEnvironment m_config;
};

const std::string kEightWords = "PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS";

TEST_P(TimedExport, KeysTheModelsStream) {
  const TimingCase& c = GetParam();
  const std::string text = " " + kEightWords;
  ExportJob job = ExportJobFor(m_dir.File("o.wav"), m_dir.Write("t.txt", kEightWords));
  job.timing = c.options;
  std::string out, err;
  ASSERT_EQ(RunJob(job, out, err), 0) << err;
  std::vector<uint32_t> modelSpeeds;
  const std::vector<uint8_t> expected = morse_reference::TimedStream(text, c.timing, 800, &modelSpeeds);
  if (!c.wordSpeeds.empty()) {
    ASSERT_EQ(modelSpeeds, c.wordSpeeds) << "the model against the hand";
  }
  EXPECT_EQ(WavSamples(TempDir::Read(m_dir.File("o.wav"))), morse_reference::LeadIn(expected));
}

// PARIS and its word gap: 31 units of marks and the gaps inside characters
// at the character speed, then 3 after each character and 7 for the space,
// 22 units at the spacing speed.
INSTANTIATE_TEST_SUITE_P(
    Jobs, TimedExport,
    ::testing::Values(TimingCase{"farnsworth_20_at_10", {.speed = 20, .farnsworth = 10}, {20, 10, 0, 0}, {}},
                      TimingCase{"farnsworth_short_gaps", {.speed = 15, .farnsworth = 6}, {15, 6, 0, 0}, {}},
                      // Words start at 0.35, 3.0, 5.65, 8.3 (6 s passed: 21), 10.82,
                      // 13.35 s (12 s passed: 22, the end of the ramp).
                      TimingCase{"ramp_20_to_22",
                                 {.speed = 20, .rampMinutes = 0.1, .rampTo = 22},
                                 {20, 0, 264600, 22},
                                 {20, 20, 20, 21, 21, 22, 22, 22}},
                      // Words start at 0.7, 4.45, 8.2 (6 s passed: 21 spaced at 11),
                      // 11.68, 15.15 (22 at 12), 18.39 s (23 at 13, the end).
                      TimingCase{"ramp_with_farnsworth",
                                 {.speed = 20, .farnsworth = 10, .rampMinutes = 0.1, .rampTo = 23},
                                 {20, 10, 264600, 23},
                                 {20, 20, 21, 21, 22, 23, 23, 23}},
                      // Words start at 0.26, 2.22, 4.18, 6.15 s (28), ... 13.72 s (29);
                      // the default end of the ramp is 30.
                      TimingCase{"ramp_to_the_default",
                                 {.speed = 27, .rampMinutes = 0.1},
                                 {27, 0, 264600, 30},
                                 {27, 27, 27, 28, 28, 28, 28, 29}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// Where each character of a text starts, exactly and as keyed, in words per
// minute: the exact start counts the units before it (from the Morse rules:
// marks and the gaps inside characters at the character speed, the gaps
// after characters and words at the spacing speed) and is never more than
// half a sample from the keyed one, however long the text.
struct ExactCase {
  const char* name;
  uint32_t wpm;
  uint32_t farnsworthWpm;
  uint32_t wordSpace;
};

void PrintTo(const ExactCase& c, std::ostream* os) {
  *os << c.name;
}

class WordsPerMinuteKeying : public ::testing::TestWithParam<ExactCase> {};

TEST_P(WordsPerMinuteKeying, StartsEveryCharacterWithinHalfASample) {
  const ExactCase& c = GetParam();
  PracticeTiming timing;
  timing.unit = PracticeTiming::Unit::kWordsPerMinute;
  timing.speed = c.wpm;
  timing.spacingSpeed = c.farnsworthWpm;
  timing.wordSpaceUnits = c.wordSpace;
  const double unit = 44100 * 1.2 / c.wpm;
  const double spacing =
      c.farnsworthWpm == 0 ? unit : 44100 * (60.0 / c.farnsworthWpm - 31 * 1.2 / c.wpm) / 19;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "PARIS CQ 73? <AB> X ";
  PracticeKeying keying(timing);
  bool longGap = true;
  uint64_t keyed = 0;
  double exact = 0;
  double worst = 0;
  for (char ch : text) {
    const CMorseSound::Keying lengths = keying.Next(ch, keyed, longGap);
    const bool wasLong = longGap;
    const CMorseSound::Rendering parts = CMorseSound::RenderedParts(ch, lengths, longGap);
    if (ch == '<' || ch == '>') continue;
    if (ch == ' ') {
      exact += wasLong ? (c.wordSpace - 3) * spacing : 0;
    } else {
      const std::string& pattern = morse_reference::Patterns().at(ch);
      double units = 0;
      for (char element : pattern) units += element == '-' ? 4 : 2;  // the mark and the gap after it
      ASSERT_EQ(parts.sounding, static_cast<uint32_t>(std::lround(unit)) * static_cast<uint32_t>(units - 1))
          << "the marks take the unit to the nearest sample";
      exact += (units - 1) * unit + (wasLong ? 3 : 1) * spacing;
    }
    keyed += parts.Total();
    worst = std::max(worst, std::abs(static_cast<double>(keyed) - exact));
  }
  EXPECT_LE(worst, 0.5 + 1e-6) << "samples off after " << keyed << " samples";
}

INSTANTIATE_TEST_SUITE_P(Render, WordsPerMinuteKeying,
                         ::testing::Values(ExactCase{"thirteen", 13, 0, 7},
                                           ExactCase{"seventeen_window_space", 17, 0, 10},
                                           ExactCase{"farnsworth_25_at_9", 25, 9, 7},
                                           ExactCase{"farnsworth_300_at_2", 300, 2, 50},
                                           ExactCase{"whole_samples_at_20", 20, 0, 7}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
