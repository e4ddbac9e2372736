// SPDX-License-Identifier: GPL-3.0-or-later
// The length of a course's MP3 files, counted from their frames: a stream
// without a length tag (LAME writes none at a low bitrate) is otherwise only
// estimated from its size, which put a feed's lengths up to a second long.
#include "course/course_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// Frames of a sound file as libsndfile reads them (exact for WAV).
int64_t FramesOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return -1;
  sf_close(file);
  return info.frames;
}

struct Mp3Case {
  const char* label;
  const char* rate;
  const char* kbps;
  bool tagged;  // the stream has LAME's length tag, which gives the padding
};

class Mp3Lengths : public testing::TestWithParam<Mp3Case> {};

// The same practice exported as WAV and as MP3: the MP3's length is the
// WAV's, to the sample with LAME's tag, and at most one frame over without.
TEST_P(Mp3Lengths, AreTheRenderedSamples) {
  const Mp3Case& c = GetParam();
  TempDir dir;
  const std::vector<std::string> practice = {"--koch", "5",      "--minutes", "0.2",    "--wpm",
                                             "20",     "--seed", "3",         "--rate", c.rate};
  std::string out;
  std::string err;
  std::vector<std::string> wav = {"--export", dir.File("a.wav"), "--format", "wav"};
  wav.insert(wav.end(), practice.begin(), practice.end());
  ASSERT_EQ(RunTool(wav, out, err), 0) << err;
  std::vector<std::string> mp3 = {"--export", dir.File("a.mp3"), "--bitrate", c.kbps, "--title", "Tagged"};
  mp3.insert(mp3.end(), practice.begin(), practice.end());
  ASSERT_EQ(RunTool(mp3, out, err), 0) << err;

  const double rate = std::stod(c.rate);
  const double expected = static_cast<double>(FramesOf(dir.File("a.wav"))) / rate;
  const std::string bytes = TempDir::Read(dir.File("a.mp3"));
  ASSERT_EQ(bytes.find("Info") != std::string::npos, c.tagged);
  const double seconds = Mp3Seconds(bytes);
  if (c.tagged) {
    EXPECT_NEAR(seconds, expected, 0.5 / rate);
  } else {
    const double frame = (rate >= 32000 ? 1152 : 576) / rate;
    EXPECT_GE(seconds, expected - 0.5 / rate);
    EXPECT_LE(seconds, expected + frame);
  }
  // A last frame cut short is not played, and nothing after it is read.
  EXPECT_LT(Mp3Seconds(bytes.substr(0, bytes.size() - 10)), seconds);
}

INSTANTIATE_TEST_SUITE_P(Table, Mp3Lengths,
                         testing::Values(Mp3Case{"Cd32Kbps", "44100", "32", false},
                                         Mp3Case{"Cd128Kbps", "44100", "128", true},
                                         Mp3Case{"Mpeg2At22050", "22050", "24", false},
                                         Mp3Case{"Mpeg25At11025", "11025", "16", false}),
                         [](const testing::TestParamInfo<Mp3Case>& row) {
                           return std::string(row.param.label);
                         });

TEST(Mp3Length, OfWhatIsNoMp3IsZero) {
  for (const std::string& bytes :
       {std::string(), std::string("ID3\x04\0\0\0\0\0\x20", 10) + std::string(32, '\0'),
        std::string("RIFF....WAVEfmt "), std::string("\xFF\xFB\x10", 3)}) {
    EXPECT_EQ(Mp3Seconds(bytes), 0) << bytes.size();
  }
}

}  // namespace
