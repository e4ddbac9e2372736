// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// Whole exports with Farnsworth timing and speed ramps against the
// independent model of the stream. The speeds of each word are worked out by
// hand as well, so that the model itself is pinned: the file-input text
// starts with a word gap, and a ramp step of 0.1 minutes is 264,600 samples.
struct TimingCase {
  const char* name;
  std::vector<std::string> options;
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
  std::vector<std::string> arguments = {"--wav", m_dir.File("o.wav"), m_dir.Write("t.txt", kEightWords)};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  std::string out, err;
  ASSERT_EQ(RunTool(arguments, out, err), 0) << err;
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
    Cli, TimedExport,
    ::testing::Values(
        TimingCase{"farnsworth_20_at_10", {"--speed", "20", "--farnsworth", "10"}, {20, 10, 0, 0}, {}},
        TimingCase{"farnsworth_short_gaps", {"--speed", "15", "--farnsworth", "6"}, {15, 6, 0, 0}, {}},
        // Words start at 0.35, 3.0, 5.65, 8.3 (6 s passed: 21), 10.82,
        // 13.35 s (12 s passed: 22, the end of the ramp).
        TimingCase{"ramp_20_to_22",
                   {"--speed", "20", "--ramp", "0.1", "--ramp-to", "22"},
                   {20, 0, 264600, 22},
                   {20, 20, 20, 21, 21, 22, 22, 22}},
        // Words start at 0.7, 4.45, 8.2 (6 s passed: 21 spaced at 11),
        // 11.68, 15.15 (22 at 12), 18.39 s (23 at 13, the end).
        TimingCase{"ramp_with_farnsworth",
                   {"--speed", "20", "--farnsworth", "10", "--ramp", "0.1", "--ramp-to=23"},
                   {20, 10, 264600, 23},
                   {20, 20, 21, 21, 22, 23, 23, 23}},
        // Words start at 0.26, 2.22, 4.18, 6.15 s (28), ... 13.72 s (29);
        // the default end of the ramp is 30.
        TimingCase{"ramp_to_the_default",
                   {"--speed", "27", "--ramp", "0.1"},
                   {27, 0, 264600, 30},
                   {27, 27, 27, 28, 28, 28, 28, 29}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
