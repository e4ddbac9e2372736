// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/answer_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/answer_key_reader.h"
#include "support/export_run.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

TEST(AnswerKeyText, WritesEachFormatWithTimesRoundedToItsStep) {
  // 23 samples are 0.52 ms, 22 are 0.499 ms; 221 samples are 0.501 hundredths.
  const std::vector<KeyCue> cues = {{23, 66150, "CQ"},
                                    {44100ull * 3661 + 22, 44100ull * 3662, "DE"},
                                    {44100ull * 6000 + 221, 44100ull * 6001 + 220, "K"}};
  EXPECT_EQ(AnswerKeyText(KeyFormat::kSrt, 44100, cues, "unused"),
            "1\n00:00:00,001 --> 00:00:01,500\nCQ\n\n"
            "2\n01:01:01,000 --> 01:01:02,000\nDE\n\n"
            "3\n01:40:00,005 --> 01:40:01,005\nK\n\n");
  EXPECT_EQ(AnswerKeyText(KeyFormat::kVtt, 44100, cues, "unused"),
            "WEBVTT\n\n"
            "00:00:00.001 --> 00:00:01.500\nCQ\n\n"
            "01:01:01.000 --> 01:01:02.000\nDE\n\n"
            "01:40:00.005 --> 01:40:01.005\nK\n\n");
  EXPECT_EQ(AnswerKeyText(KeyFormat::kLrc, 44100, cues, "unused"),
            "[00:00.00]CQ\n[00:01.50]\n"
            "[61:01.00]DE\n[61:02.00]\n"
            "[100:00.01]K\n[100:01.00]\n");
  EXPECT_EQ(AnswerKeyText(KeyFormat::kText, 44100, cues, " CQ DE\rK"), "CQ DE\nK\n");
  EXPECT_EQ(AnswerKeyText(KeyFormat::kVtt, 44100, {}, ""), "WEBVTT\n\n") << "no word, no cue";
}

TEST(AnswerKeyText, FormatFollowsTheExtension) {
  EXPECT_EQ(KeyFormatForPath("a/key.SRT"), KeyFormat::kSrt);
  EXPECT_EQ(KeyFormatForPath("key.vtt"), KeyFormat::kVtt);
  EXPECT_EQ(KeyFormatForPath("x.y/key.lrc"), KeyFormat::kLrc);
  EXPECT_EQ(KeyFormatForPath("key.txt"), KeyFormat::kText);
  EXPECT_EQ(KeyFormatForPath(".srt"), std::nullopt) << "a hidden file's name is no extension";
  EXPECT_EQ(KeyFormatForPath("srt"), std::nullopt);
  EXPECT_EQ(KeyFormatForPath("key.srt/"), std::nullopt);
  EXPECT_EQ(KeyFormatForPath("key.ass"), std::nullopt);
}

// The marks of an 8-bit recording: runs of tone between silences. A mark
// starts at phase zero, on a silent sample, so it begins one sample before
// its first sound; the rare silent sample where a tone crosses zero does not
// part it (the gaps are hundreds of samples).
struct Span {
  uint64_t start, end;
};
std::vector<Span> ReadMarks(const std::vector<uint8_t>& samples) {
  std::vector<Span> marks;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 128) continue;
    if (!marks.empty() && i - marks.back().end < 8) {
      marks.back().end = i + 1;
    } else {
      marks.push_back({i - 1, i + 1});
    }
  }
  return marks;
}

uint64_t Rounded(uint64_t samples, uint64_t stepsPerSecond) {
  return (samples * stepsPerSecond + 22050) / 44100;
}

class TimedKey : public ::testing::Test {
 protected:
  TimedKey() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}
  TempDir m_dir;
  ScopedEnvironment m_config;
};

// Two lines of a lesson, with characters run together between < and >, at 20
// units per second spaced at 12 and ramped to 21 after 6 seconds.
const std::string kLesson = "CQ CQ DE JA1ZZ <EE TT> PARIS 73?\r\nQRL? .,' 5NN TU";

TEST_F(TimedKey, CueTimesAreWhereTheMarksAreInTheRecording) {
  // The read-back needs every mark to end on a sample that sounds: so it is
  // at 800 Hz for dots and dashes at 20 and 21 units per second.
  for (uint32_t unit : {44100u / 20, 44100u / 21}) {
    for (uint32_t length : {unit, 3 * unit}) {
      std::vector<uint8_t> mark;
      morse_reference::AppendMark(mark, length, 800);
      ASSERT_TRUE(mark.front() == 128 && mark[1] != 128 && mark.back() != 128) << length;
    }
  }
  const std::string text = m_dir.Write("lesson.txt", kLesson);
  struct Format {
    const char* extension;
    uint64_t stepsPerSecond;
  };
  for (const Format& format : {Format{"srt", 1000}, Format{"vtt", 1000}, Format{"lrc", 100}}) {
    SCOPED_TRACE(format.extension);
    const std::string key = m_dir.File(std::string("key.") + format.extension);
    std::string out, err;
    ExportJob job = ExportJobFor(m_dir.File("o.wav"), text);
    job.timing.speed = 20;
    job.timing.farnsworth = 12;
    job.timing.rampMinutes = 0.1;
    job.timing.rampTo = 21;
    job.key.path = key;
    ASSERT_EQ(RunJob(job, out, err), 0) << err;
    const std::string keyText = TempDir::Read(key);
    const std::vector<answer_key_reader::ReadCue> cues =
        format.stepsPerSecond == 100
            ? answer_key_reader::ReadLyrics(keyText)
            : answer_key_reader::ReadSubtitles(keyText, std::string(format.extension) == "srt");
    std::vector<std::string> words;
    for (const answer_key_reader::ReadCue& cue : cues) words.push_back(cue.text);
    EXPECT_EQ(words, (std::vector<std::string>{"CQ", "CQ", "DE", "JA1ZZ", "EE", "TT", "PARIS", "73?", "QRL?",
                                               ".,'", "5NN", "TU"}));
    // Each cue takes as many marks as its characters have elements.
    const std::vector<Span> marks = ReadMarks(WavSamples(TempDir::Read(m_dir.File("o.wav"))));
    size_t next = 0;
    for (const answer_key_reader::ReadCue& cue : cues) {
      size_t elements = 0;
      for (char ch : cue.text) elements += morse_reference::Patterns().at(ch).size();
      ASSERT_LE(next + elements, marks.size());
      EXPECT_EQ(cue.start, Rounded(marks[next].start, format.stepsPerSecond)) << cue.text;
      EXPECT_EQ(cue.end, Rounded(marks[next + elements - 1].end, format.stepsPerSecond)) << cue.text;
      next += elements;
    }
    EXPECT_EQ(next, marks.size()) << "every mark belongs to a cue";
  }
}

TEST_F(TimedKey, PlainKeyIsTheTextAsPrinted) {
  std::string out, err;
  ExportJob random = ExportJobFor(m_dir.File("r.wav"), "");
  random.source.random = true;
  random.source.count = 40;
  random.key.path = m_dir.File("k.txt");
  ASSERT_EQ(RunJob(random, out, err), 0) << err;
  // The printed text may end with the space before a group the count cut
  // off; the key does not.
  EXPECT_EQ(TempDir::Read(m_dir.File("k.txt")), out.substr(0, out.find_last_not_of(" \n") + 1) + '\n');
  const std::string text = m_dir.Write("lesson.txt", kLesson);
  ExportJob file = ExportJobFor(m_dir.File("f.wav"), text);
  file.key.path = m_dir.File("f.txt");
  ASSERT_EQ(RunJob(file, out, err), 0) << err;
  EXPECT_EQ(TempDir::Read(m_dir.File("f.txt")), "CQ CQ DE JA1ZZ <EE TT> PARIS 73?\nQRL? .,' 5NN TU\n");
}

// A word list written on Linux, one word a line, sounds and keys as the same
// list with CR or CR LF line ends: a word gap between the words, one cue
// each. LF CR is two line ends, which sound as two word gaps.
TEST_F(TimedKey, EveryLineEndIsAWordGap) {
  struct Case {
    const char* name;
    std::string text;
    std::string sameAs;  // the same text with CR line ends
  };
  const Case cases[] = {
      {"LF", "TEST\nCQ\nDE\n", "TEST\rCQ\rDE\r"},
      {"CR LF", "TEST\r\nCQ\r\nDE\r\n", "TEST\rCQ\rDE\r"},
      {"LF CR", "TEST\n\rCQ\n\rDE", "TEST\r\rCQ\r\rDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, err;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"lf", c.text}, {"cr", c.sameAs}}) {
      ExportJob job = ExportJobFor(m_dir.File(name + ".wav"), m_dir.Write(name + ".txt", text));
      job.timing.speed = 30;
      job.key.path = m_dir.File(name + ".srt");
      ASSERT_EQ(RunJob(job, out, err), 0) << err;
    }
    EXPECT_EQ(TempDir::Read(m_dir.File("lf.wav")), TempDir::Read(m_dir.File("cr.wav")));
    const std::string key = TempDir::Read(m_dir.File("lf.srt"));
    EXPECT_EQ(key, TempDir::Read(m_dir.File("cr.srt")));
    std::vector<std::string> words;
    for (const answer_key_reader::ReadCue& cue : answer_key_reader::ReadSubtitles(key, true))
      words.push_back(cue.text);
    EXPECT_EQ(words, (std::vector<std::string>{"TEST", "CQ", "DE"}));
  }
}

// No key of any format starts or ends a line with a space, nor has a line
// end before its first word or more than one after its last: a file's text
// starts with a word gap, a count may cut a text after a space, a Wabun
// text is read as a file is, and a chapter after the first starts with the
// word gap before its first word.
TEST_F(TimedKey, NoKeyLineStartsOrEndsWithASpace) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "PARIS CQ ";
  struct Case {
    const char* name;
    std::function<void(ExportJob&)> fill;
  };
  const Case cases[] = {
      {"file",
       [&](ExportJob& job) { job.source.file = m_dir.Write("t.txt", "  CQ DE JA1ZZ \n TEST K  \n\n"); }},
      {"wabun_file",
       [&](ExportJob& job) {
         job.source.wabun = true;
         job.source.file = m_dir.Write("w.txt", " \xe3\x82\xa4\xe3\x83\xad \n");
       }},
      {"koch_cut_after_a_space",
       [](ExportJob& job) {
         job.source.koch = 5;
         job.source.count = 12;
         job.seed = 4;
       }},
      {"random_cut",
       [](ExportJob& job) {
         job.source.random = true;
         job.source.count = 24;
         job.seed = 9;
       }},
      {"second_chapter",
       [&](ExportJob& job) {
         job.output.chapterMinutes = 1;
         job.timing.speed = 60;
         job.source.file = m_dir.Write("l.txt", longText);
       }},
  };
  for (const Case& c : cases) {
    for (const char* extension : {"txt", "vtt", "srt", "lrc"}) {
      SCOPED_TRACE(std::string(c.name) + " ." + extension);
      ExportJob job = ExportJobFor(m_dir.File("s.wav"), "");
      job.key.path = m_dir.File(std::string("s.") + extension);
      c.fill(job);
      std::string out, err;
      ASSERT_EQ(RunJob(job, out, err), 0) << err;
      const bool chapters = std::filesystem::exists(m_dir.File(std::string("s-02.") + extension));
      const std::string key = TempDir::Read(
          m_dir.File(chapters ? std::string("s-02.") + extension : std::string("s.") + extension));
      ASSERT_FALSE(key.empty());
      EXPECT_NE(key.front(), ' ');
      EXPECT_NE(key.front(), '\n');
      EXPECT_FALSE(key.ends_with("\n\n") && std::string(extension) == "txt") << "one line end at the end";
      std::istringstream lines(key);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with(' ') || line.ends_with(' ')) << "'" << line << "'";
      }
    }
  }
}

TEST_F(TimedKey, AKeyThatCannotBeWrittenIsReported) {
  const std::string text = m_dir.Write("lesson.txt", "CQ");
  std::string out, err;
  // Over the practice text: refused before anything is written.
  ExportJob over = ExportJobFor(m_dir.File("a.wav"), text);
  over.key.path = text;
  EXPECT_EQ(RunJob(over, out, err), 1);
  EXPECT_NE(err.find("practice text file itself"), std::string::npos) << err;
  EXPECT_EQ(TempDir::Read(text), "CQ");
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("a.wav")));
  // Into a missing folder: the recording goes in with its key or not at all,
  // and the message says so.
  ExportJob missing = ExportJobFor(m_dir.File("b.wav"), text);
  missing.key.path = m_dir.File("no/k.srt");
  EXPECT_EQ(RunJob(missing, out, err), 1);
  EXPECT_NE(err.find("cannot write the answer key"), std::string::npos) << err;
  EXPECT_NE(err.find("not written either"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("b.wav")));
}

}  // namespace
