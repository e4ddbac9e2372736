// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/practice_key.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "learn/copy_text.h"
#include "support/temp_dir.h"

namespace {

// Each kind of key as an export writes it; the text scored is the same.
struct KeyCase {
  const char* name;
  const char* file;
  const char* content;
};

class PracticeKeyFormats : public testing::TestWithParam<KeyCase> {};

TEST_P(PracticeKeyFormats, ReadAsTheTextThatWasSent) {
  TempDir dir;
  PracticeKey key;
  std::string error;
  ASSERT_TRUE(ReadPracticeKey(dir.Write(GetParam().file, GetParam().content), key, error)) << error;
  EXPECT_EQ(ToCopySymbols(key.text), ToCopySymbols("KMR 59259 {AR}"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PracticeKeyFormats,
    testing::Values(
        KeyCase{"Plain", "k.txt", " KMR 59259 {AR}\n"},
        // A group of digits is text, not a cue number.
        KeyCase{"SubRip", "k.srt",
                "1\n00:00:01,000 --> 00:00:02,000\nKMR\n\n2\n00:00:03,000 --> 00:00:04,000\n59259\n\n"
                "3\n00:00:05,000 --> 00:00:06,000\n{AR}\n\n"},
        KeyCase{
            "WebVtt", "k.vtt",
            "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nKMR\n\n00:00:02.000 --> 00:00:03.000\nKMR (spoken)\n\n"
            "00:00:03.000 --> 00:00:04.000\n59259\n\n00:00:05.000 --> 00:00:06.000\n{AR}\n\n"
            "NOTE Sorvane lesson: kind=koch lesson=5\n\n"},
        KeyCase{"Lyrics", "k.LRC",
                "[00:01.00]KMR\n[00:02.00]\n[00:03.00]59259\n[00:04.00]\n[00:05.00]{AR}\n[00:06.00]\n"},
        KeyCase{"CarriageReturns", "k.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nKMR 59259 {AR}\r\n\r\n"}),
    [](const testing::TestParamInfo<KeyCase>& row) { return row.param.name; });

TEST(PracticeKey, TheLessonComesFromTheNoteOrTheSidecar) {
  TempDir dir;
  PracticeKey key;
  std::string error;
  ASSERT_TRUE(ReadPracticeKey(
      dir.Write("a.vtt",
                "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nKM\n\n"
                "NOTE Sorvane lesson: kind=koch lesson=7 speed=20 unit=wpm seed=3 future=x\n\n"),
      key, error));
  ASSERT_TRUE(key.lesson);
  EXPECT_EQ(key.lesson->koch, 7u);
  EXPECT_EQ(key.lesson->seed, 3u);
  EXPECT_TRUE(key.lesson->wordsPerMinute);

  dir.Write("b.srt.lesson", "Sorvane lesson: kind=koch lesson=12 speed=18 unit=ups\n");
  ASSERT_TRUE(ReadPracticeKey(dir.Write("b.srt", "1\n00:00:01,000 --> 00:00:02,000\nKM\n\n"), key, error));
  ASSERT_TRUE(key.lesson);
  EXPECT_EQ(key.lesson->koch, 12u);
  EXPECT_FALSE(key.lesson->wordsPerMinute);

  ASSERT_TRUE(ReadPracticeKey(dir.Write("c.txt", "KM\n"), key, error));
  EXPECT_FALSE(key.lesson) << "no note, no sidecar";
}

TEST(PracticeKey, RefusesWhatIsNoTextFile) {
  TempDir dir;
  PracticeKey key;
  std::string copy;
  std::string error;
  EXPECT_FALSE(ReadPracticeKey(dir.File("missing.txt"), key, error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
  EXPECT_FALSE(ReadPracticeKey(dir.Path().string(), key, error));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
  EXPECT_FALSE(ReadCopy(dir.Write("nul.txt", std::string("KM\0R", 4)), copy, error));
  EXPECT_NE(error.find("NUL"), std::string::npos) << error;
  EXPECT_FALSE(ReadCopy(dir.Write("long.txt", std::string(kMaxScoredBytes + 1, 'K')), copy, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

// A key or a copy may come from a stream, as an export's text does: a pipe
// (what <(cmd) gives, as /dev/fd/N) and a FIFO whose writer comes later,
// within the same limit.
TEST(PracticeKey, ReadsACopyFromAPipeOrAFifo) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "KM KKM\n", 7), 7);
  ::close(ends[1]);
  std::string copy;
  std::string error;
  EXPECT_TRUE(ReadCopy("/dev/fd/" + std::to_string(ends[0]), copy, error)) << error;
  EXPECT_EQ(copy, "KM KKM\n");
  ::close(ends[0]);

  TempDir dir;
  const std::string fifo = dir.File("copy");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that goes on past the limit, as /dev/zero would, meets a
  // reader that has stopped: its EPIPE, not a signal, ends it.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::thread writer([&fifo] {
    const int out = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string block(65536, 'K');
    for (size_t sent = 0; sent <= 2 * kMaxScoredBytes && ::write(out, block.data(), block.size()) > 0;)
      sent += block.size();
    ::close(out);
  });
  EXPECT_FALSE(ReadCopy(fifo, copy, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
  writer.join();
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
