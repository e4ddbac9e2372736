// SPDX-License-Identifier: GPL-3.0-or-later
// The export's soft edges, band noise, spoken answers, chapters and tags,
// read back from the files and checked against models written from the
// rules, not from the code. Each test fills an ExportJob as the command
// line or a course would.
#include "export/run_export.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <iterator>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "render/audio_export.h"
#include "render/band_noise.h"
#include "render/chapters.h"
#include "render/speech.h"
#include "support/answer_key_reader.h"
#include "support/export_run.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/pellaton_doc.h"

namespace {

struct Audio {
  int rate = 0;
  int format = 0;
  std::vector<int> samples;  // 16-bit units
};

Audio ReadAudio(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Audio audio;
  if (file == nullptr) return audio;
  audio.rate = info.samplerate;
  audio.format = info.format;
  std::vector<short> shorts(static_cast<size_t>(info.frames));
  shorts.resize(static_cast<size_t>(sf_read_short(file, shorts.data(), info.frames)));
  sf_close(file);
  audio.samples.assign(shorts.begin(), shorts.end());
  return audio;
}

// 8-bit samples of an 8-bit file (libsndfile gives them as (v - 128) * 256).
std::vector<uint8_t> ToBytes(const Audio& audio) {
  std::vector<uint8_t> bytes;
  for (int sample : audio.samples) bytes.push_back(static_cast<uint8_t>(sample / 256 + 128));
  return bytes;
}

class PracticeExport : public ::testing::Test {
 protected:
  // The settings (and whatever the sound libraries keep beside them) go to a
  // folder of their own, so that m_dir holds only what the export made.
  PracticeExport() : m_config("XDG_CONFIG_HOME", m_configDir.Path().string()) {}

  static ExportJob Job(const std::string& out, const std::string& text) { return ExportJobFor(out, text); }
  // Carries job out (support/export_run.h): what it says goes to m_err, the
  // generated text to m_out.
  int Export(const ExportJob& job) {
    std::string out, err;
    const int status = RunJob(job, out, err);
    m_out.str(out);
    m_err.str(err);
    return status;
  }
  std::string Text(const std::string& text) { return m_dir.Write("lesson.txt", text); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir m_dir;
  TempDir m_configDir;
  ScopedEnvironment m_config;
  std::ostringstream m_out;
  std::ostringstream m_err;
};

// --- soft edges ---------------------------------------------------------------

struct MarkSpan {
  size_t start;
  size_t length;
};

// Where the marks of text lie in its stream, from the Morse rules.
std::vector<MarkSpan> MarkSpans(const std::string& text, uint32_t speed) {
  const uint32_t unit = 44100 / speed;
  std::vector<MarkSpan> spans;
  size_t at = 0;
  bool longGap = true;
  for (char ch : text) {
    if (ch == '<' || ch == '>') {
      longGap = ch == '>';
    } else if (ch == ' ') {
      at += longGap ? 7 * unit : 0;
    } else {
      const std::string& pattern = morse_reference::Patterns().at(ch);
      for (size_t i = 0; i < pattern.size(); ++i) {
        if (i > 0) at += unit;
        const size_t length = pattern[i] == '-' ? 3 * unit : unit;
        spans.push_back({at, length});
        at += length;
      }
      at += longGap ? 3 * unit : unit;
    }
  }
  return spans;
}

struct EdgeCase {
  const char* name;
  const char* edges;
  uint32_t speed;
  const char* text;
};

class SoftEdgeExport : public PracticeExport, public ::testing::WithParamInterface<EdgeCase> {};

// Each mark's first and last n samples are the sine times a raised cosine,
// 0.5 - 0.5 cos(pi (k + 0.5) / n); the rest of each mark is the sine itself,
// at the sounder's amplitude and phase, and the gaps, the lead-in of a
// second among them, are silent. The file is 16-bit: the edges are finer
// than 8-bit steps.
TEST_P(SoftEdgeExport, MarksRiseAndFallAsARaisedCosine) {
  const EdgeCase& c = GetParam();
  const std::string out = m_dir.File("edges.wav");
  ExportJob job = Job(out, Text(c.text));
  job.timing.speed = c.speed;
  job.sound.tone = 700;
  job.sound.edges = std::stod(c.edges);
  ASSERT_EQ(Export(job), 0) << m_err.str();
  const std::string stream = std::string(" ") + c.text;
  const Audio got = ReadAudio(out);
  EXPECT_EQ(got.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  ASSERT_EQ(got.samples.size(),
            morse_reference::LeadIn(morse_reference::Stream(stream, c.speed, 700)).size());

  const size_t leadIn = 44100;
  std::vector<double> expected(got.samples.size(), 0.0);
  const auto edge = static_cast<size_t>(std::lround(std::stod(c.edges) * 44.1));
  size_t shaped = 0;
  for (const MarkSpan& mark : MarkSpans(stream, c.speed)) {
    const size_t n = std::min(edge, mark.length / 2);
    for (size_t k = 0; k < mark.length; ++k) {
      const size_t inEdge = std::min(k, mark.length - 1 - k);
      const double weight =
          inEdge >= n ? 1.0
                      : 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(inEdge) + 0.5) /
                                             static_cast<double>(n));
      shaped += weight < 1.0 ? 1 : 0;
      expected[leadIn + mark.start + k] =
          63.0 * 256.0 * weight * std::sin(2 * std::numbers::pi * 700.0 * static_cast<double>(k) / 44100.0);
    }
  }
  for (size_t i = 0; i < got.samples.size(); ++i) {
    ASSERT_LE(std::abs(got.samples[i] - expected[i]), 0.51) << "sample " << i;
  }
  EXPECT_GT(shaped, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SoftEdgeExport,
                         ::testing::Values(EdgeCase{"five_ms_at_speed_10", "5", 10, "PARIS 73"},
                                           EdgeCase{"ten_ms_at_speed_30", "10", 30, "K? E"},
                                           // a dot of 172 samples: the edges take half of it each
                                           EdgeCase{"edges_longer_than_a_dot_at_speed_255", "10", 255,
                                                    "EEE TT"},
                                           EdgeCase{"a_fraction_of_a_millisecond", "0.25", 20, "5"},
                                           EdgeCase{"short_letter_gaps", "3", 20, "<AB> C"}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- noise ---------------------------------------------------------------------

void Fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < length / 2; ++k, w *= step) {
        const std::complex<double> a = data[i + k], b = data[i + k + length / 2] * w;
        data[i + k] = a + b;
        data[i + k + length / 2] = a - b;
      }
    }
  }
}

// The power of samples[from, from + 2^17) between low and high hertz, through
// a Hann window.
double BandPower(const std::vector<int>& samples, size_t from, double low, double high) {
  constexpr size_t kLength = 1 << 17;
  std::vector<std::complex<double>> data(kLength);
  double windowPower = 0;
  for (size_t i = 0; i < kLength; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kLength);
    data[i] = samples[from + i] * w;
    windowPower += w * w;
  }
  Fft(data);
  double power = 0;
  for (size_t k = 1; k < kLength / 2; ++k) {
    const double hertz = static_cast<double>(k) * 44100.0 / kLength;
    if (hertz >= low && hertz < high) power += 2 * std::norm(data[k]);
  }
  return power / (kLength * windowPower);
}

// The power of a tone of hertz in samples[from, from + length): half its
// amplitude squared, the amplitude from the correlation with the tone.
double TonePower(const std::vector<int>& samples, size_t from, size_t length, double hertz) {
  std::complex<double> sum = 0;
  for (size_t i = 0; i < length; ++i) {
    sum += static_cast<double>(samples[from + i]) *
           std::polar(1.0, -2 * std::numbers::pi * hertz * static_cast<double>(i) / 44100.0);
  }
  const double amplitude = 2 * std::abs(sum) / static_cast<double>(length);
  return amplitude * amplitude / 2;
}

class NoiseExport : public PracticeExport, public ::testing::WithParamInterface<double> {};

// "T T" at speed 3: a dash of a second, then more than three seconds of
// silence, where only the noise is.
TEST_P(NoiseExport, TheInBandRatioIsTheAskedOne) {
  const double ratio = GetParam();
  const std::string out = m_dir.File("noise.wav");
  ExportJob job = Job(out, Text("T T"));
  job.timing.speed = 3;
  job.sound.tone = 700;
  job.sound.noise = ratio;
  ASSERT_EQ(Export(job), 0) << m_err.str();
  const Audio audio = ReadAudio(out);
  EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << "noise makes the WAV file 16-bit";
  const size_t unit = 14700;
  const size_t dashStart = 44100 + 7 * unit;  // after the lead-in and the leading word gap
  const double tone = TonePower(audio.samples, dashStart, 3 * unit, 700);
  const double noise = BandPower(audio.samples, dashStart + 3 * unit + unit, 700 - 250, 700 + 250);
  EXPECT_NEAR(10 * std::log10(tone / noise), ratio, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Ratios, NoiseExport, ::testing::Values(-10.0, 6.0, 24.0));

// A file of 16-bit samples carries the sine, not the 8-bit steps, whose odd
// harmonics stand some 50 dB below the tone. Measured on the steady middle of
// a dash of 0.6 s, through a Blackman-Harris window (side lobes at -92 dB).
TEST_F(PracticeExport, SixteenBitFilesHaveAToneWithoutHarmonics) {
  for (const auto& [name, edges] : {std::pair<const char*, std::optional<double>>{"t.flac", std::nullopt},
                                    {"e.flac", 5.0},
                                    {"e.wav", 5.0}}) {
    SCOPED_TRACE(name);
    ExportJob job = Job(m_dir.File(name), Text("T"));
    job.timing.speed = 5;
    job.sound.tone = 800;
    job.sound.edges = edges;
    ASSERT_EQ(Export(job), 0) << m_err.str();
    const Audio audio = ReadAudio(m_dir.File(name));
    const size_t dashStart = 44100 + 7 * (44100 / 5);  // after the lead-in and the word gap
    constexpr size_t kLength = 16384;
    const size_t from = dashStart + (3 * (44100 / 5) - kLength) / 2;
    std::vector<int> windowed(kLength);
    for (size_t i = 0; i < kLength; ++i) {
      const double x = 2 * std::numbers::pi * static_cast<double>(i) / (kLength - 1);
      const double w =
          0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
      windowed[i] = static_cast<int>(std::lround(audio.samples[from + i] * w * 4096));
    }
    const double tone = TonePower(windowed, 0, kLength, 800);
    for (int harmonic : {3, 5}) {
      const double level = 10 * std::log10(TonePower(windowed, 0, kLength, 800.0 * harmonic) / tone);
      EXPECT_LT(level, -80.0) << "harmonic " << harmonic;
    }
  }
  // The classic 8-bit WAV keeps the sounder's samples, steps and all.
  ExportJob classic = Job(m_dir.File("c.wav"), Text("T"));
  classic.timing.speed = 5;
  classic.sound.tone = 800;
  ASSERT_EQ(Export(classic), 0);
  EXPECT_EQ(ToBytes(ReadAudio(m_dir.File("c.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" T", 5, 800)));
}

// The mix leaves room for the tone and 7 of the noise's standard
// deviations: at -10 dB, where the noise's rare peaks once clipped dozens of
// samples a minute, none reaches full scale, and the mix is not turned down
// much further than that.
TEST_F(PracticeExport, NoiseNeverClips) {
  const std::string out = m_dir.File("loud.flac");
  ExportJob job = Job(out, Text("CQ CQ DE JA1ZZ JA1ZZ K PARIS PARIS 73 73"));
  job.timing.speed = 20;
  job.sound.noise = -10;
  job.seed = 7;
  ASSERT_EQ(Export(job), 0) << m_err.str();
  const Audio audio = ReadAudio(out);
  ASSERT_GT(audio.samples.size(), 44100u * 10);
  const auto clipped = std::count_if(audio.samples.begin(), audio.samples.end(),
                                     [](int sample) { return sample >= 32767 || sample <= -32768; });
  EXPECT_EQ(clipped, 0);
  const int peak = *std::max_element(audio.samples.begin(), audio.samples.end(),
                                     [](int a, int b) { return std::abs(a) < std::abs(b); });
  EXPECT_GT(std::abs(peak), 32767 / 2) << "turned down no further than 7 deviations need";
}

TEST_F(PracticeExport, TheSameSeedGivesTheSameFileAndAnotherSeedOther) {
  const std::string text = Text("CQ TEST");
  auto noisy = [&](const std::string& name, std::optional<uint32_t> seed) {
    ExportJob job = Job(m_dir.File(name), text);
    job.sound.noise = 3;
    job.seed = seed;
    EXPECT_EQ(Export(job), 0) << m_err.str();
    return TempDir::Read(m_dir.File(name));
  };
  EXPECT_EQ(noisy("a.flac", 7), noisy("b.flac", 7));
  EXPECT_NE(noisy("c.flac", 7), noisy("d.flac", 8));
  EXPECT_EQ(noisy("e.flac", std::nullopt), noisy("f.flac", std::nullopt))
      << "without a seed the noise is fixed";
}

// --- playback styles -----------------------------------------------------------

// The cues of a WebVTT key: start and end in milliseconds, and the text.
struct VttCue {
  int64_t start;
  int64_t end;
  std::string text;
};

std::vector<VttCue> VttCues(const std::string& key) {
  std::vector<VttCue> cues;
  std::istringstream lines(key);
  std::string line;
  auto ms = [](const std::string& t) {
    return ((std::stoll(t.substr(0, 2)) * 60 + std::stoll(t.substr(3, 2))) * 60 +
            std::stoll(t.substr(6, 2))) *
               1000 +
           std::stoll(t.substr(9, 3));
  };
  while (std::getline(lines, line)) {
    if (line.find(" --> ") == std::string::npos) continue;
    std::string text;
    std::getline(lines, text);
    cues.push_back({ms(line.substr(0, 12)), ms(line.substr(17, 12)), text});
  }
  return cues;
}

// --repeat sends each word of a text N times; the line ends stay, and the
// key has a cue for each time.
TEST_F(PracticeExport, RepeatSendsEachWordTimesOver) {
  const std::string key = m_dir.File("r.txt");
  ExportJob flac = Job(m_dir.File("r.flac"), Text("CQ DE\nJA1ZZ K\n"));
  flac.source.repeat = 3;
  flac.key.path = key;
  ASSERT_EQ(Export(flac), 0) << m_err.str();
  EXPECT_EQ(TempDir::Read(key), "CQ CQ CQ DE DE DE\nJA1ZZ JA1ZZ JA1ZZ K K K\n");
  const std::string vtt = m_dir.File("r.vtt");
  ExportJob ogg = Job(m_dir.File("r.ogg"), Text("CQ TEST"));
  ogg.source.repeat = 2;
  ogg.key.path = vtt;
  ASSERT_EQ(Export(ogg), 0);
  std::vector<std::string> words;
  for (const VttCue& cue : VttCues(TempDir::Read(vtt))) words.push_back(cue.text);
  EXPECT_EQ(words, (std::vector<std::string>{"CQ", "CQ", "TEST", "TEST"}));
}

// With --minutes the repeated words fill the minutes, the last one repeated
// in full.
TEST_F(PracticeExport, RepeatFillsTheMinutesWithWholeRepetitions) {
  ExportJob job = Job(m_dir.File("m.ogg"), "");
  job.source.material = ExportJob::Material::kWords;
  job.seed = 3;
  job.source.minutes = 0.2;
  job.source.repeat = 2;
  job.timing.speed = 30;
  ASSERT_EQ(Export(job), 0) << m_err.str();
  std::istringstream printed(m_out.str());
  std::vector<std::string> words{std::istream_iterator<std::string>(printed), {}};
  ASSERT_GE(words.size(), 4u);
  ASSERT_EQ(words.size() % 2, 0u) << m_out.str();
  for (size_t i = 0; i < words.size(); i += 2) EXPECT_EQ(words[i], words[i + 1]);
}

// --speak-before: each answer comes first, then the pause, then the word,
// and the file is as long as with the answer after.
TEST_F(PracticeExport, SpeakBeforePutsEachAnswerAheadOfItsWord) {
  const std::string text = Text("CQ 599 TEST");
  const std::string before = m_dir.File("before.vtt"), after = m_dir.File("after.vtt");
  ExportJob first = Job(m_dir.File("before.ogg"), text);
  first.sound.speak = "en";
  first.sound.speakBefore = true;
  first.sound.speakPause = 0.5;
  first.key.path = before;
  ASSERT_EQ(Export(first), 0) << m_err.str();
  ExportJob last = Job(m_dir.File("after.ogg"), text);
  last.sound.speak = "en";
  last.sound.speakPause = 0.5;
  last.key.path = after;
  ASSERT_EQ(Export(last), 0);
  const std::vector<VttCue> cues = VttCues(TempDir::Read(before));
  ASSERT_EQ(cues.size(), 6u);
  for (size_t i = 0; i < cues.size(); i += 2) {
    EXPECT_EQ(cues[i].text, cues[i + 1].text + " (spoken)");
    EXPECT_LE(std::abs(cues[i + 1].start - cues[i].end - 500), 2)
        << cues[i + 1].text << ": the pause, then the word";
  }
  EXPECT_LE(std::abs(cues.back().end - VttCues(TempDir::Read(after)).back().end), 2000);
}

// --- spoken answers -------------------------------------------------------------

// Spoken answers need a voice of espeak-ng's; a machine without its data
// skips the tests that listen to them.
#define SKIP_WITHOUT_VOICE()                                                                                 \
  do {                                                                                                       \
    std::string why;                                                                                         \
    if (SpeechVoice::Open(SpeechVoice::kDefaultVoice, why) != SpeechVoice::Result::kOk) GTEST_SKIP() << why; \
  } while (false)

// The recording with --speak is a 16-bit WAV file (a voice in 8-bit steps
// hisses): the lead-in, then word after word the word's stream (its word
// gaps before it included) with the sine for the sounder's steps, a pause of
// silence, and then the spoken word, which is neither silent nor the tone.
TEST_F(PracticeExport, EachWordIsSpokenAfterItsPause) {
  SKIP_WITHOUT_VOICE();
  const std::string out = m_dir.File("spoken.wav");
  ExportJob job = Job(out, Text("CQ 599 paris"));
  job.timing.speed = 25;
  job.sound.tone = 600;
  job.sound.edges = 0;
  job.sound.speak = "en";
  job.sound.speakPause = 0.5;
  ASSERT_EQ(Export(job), 0) << m_err.str();
  const Audio audio = ReadAudio(out);
  EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << "speech makes the WAV file 16-bit";
  const std::vector<int>& got = audio.samples;
  const std::vector<std::string> words = {" CQ", " 599", " PARIS"};
  const size_t pause = 22050;
  auto silent = [&got](size_t from, size_t to) {
    return std::all_of(got.begin() + static_cast<long>(from), got.begin() + static_cast<long>(to),
                       [](int v) { return v == 0; });
  };
  // The sounder truncates 63 sin to a step; the sine is not truncated.
  auto sameSample = [](int sample, uint8_t step) { return std::abs(sample - (step - 128) * 256) <= 256; };
  ASSERT_GT(got.size(), 44100u);
  ASSERT_TRUE(silent(0, 44100)) << "the lead-in";
  size_t at = 44100;
  for (size_t w = 0; w < words.size(); ++w) {
    SCOPED_TRACE(words[w]);
    const std::vector<uint8_t> morse = morse_reference::Stream(words[w], 25, 600);
    ASSERT_LE(at + morse.size() + pause, got.size());
    ASSERT_TRUE(std::equal(morse.begin(), morse.end(), got.begin() + static_cast<long>(at),
                           [&](uint8_t step, int sample) { return sameSample(sample, step); }))
        << "the Morse of the word at sample " << at;
    at += morse.size();
    ASSERT_TRUE(silent(at, at + pause)) << "the pause";
    at += pause;
    // The spoken part ends where the next word's stream starts, or at the end.
    size_t end = got.size();
    if (w + 1 < words.size()) {
      const std::vector<uint8_t> next = morse_reference::Stream(words[w + 1], 25, 600);
      end = static_cast<size_t>(
          std::search(got.begin() + static_cast<long>(at), got.end(), next.begin(), next.end(), sameSample) -
          got.begin());
    }
    ASSERT_LT(at, end);
    const size_t spoken = end - at;
    double energy = 0;
    for (size_t i = at; i < end; ++i) energy += static_cast<double>(got[i]) * got[i];
    EXPECT_GT(std::sqrt(energy / static_cast<double>(spoken)), 5.0 * 256) << "the spoken part is heard";
    // Spelled out ("five nine nine", "P A R I S"), each character takes
    // a fifth to two fifths of a second; read as words they would not
    // ("five hundred and ninety-nine" is longer, "Paris" shorter).
    const size_t characters = words[w].size() - 1;
    EXPECT_GT(spoken, characters * 44100 / 8) << "spoken as characters, not read as a word";
    EXPECT_LT(spoken, characters * 44100 * 2 / 5) << "spoken as characters, not read as a number";
    at = end;
  }
}

TEST_F(PracticeExport, AnUnknownVoiceIsBadUsageAndCreatesNothing) {
  const std::string text = Text("CQ");
  ExportJob job = Job(m_dir.File("out.mp3"), text);
  job.sound.speak = "no-such-voice";
  job.output.chapterMinutes = 1;
  EXPECT_EQ(Export(job), 2);
  EXPECT_NE(m_err.str().find("--speak"), std::string::npos) << m_err.str();
  EXPECT_NE(m_err.str().find("no-such-voice"), std::string::npos) << m_err.str();
  EXPECT_EQ(Files(), (std::vector<std::string>{"lesson.txt"}));
}

// --- chapters --------------------------------------------------------------------

// 90 words of "PARIS" at speed 30 (1.67 s each): 2.5 minutes in 1-minute
// chapters. Every chapter is a whole WAV file that starts with the lead-in,
// then a word gap and a word; each but the last passes a minute by less than
// a word, and after their lead-ins they are the classic recording sample for
// sample.
TEST_F(PracticeExport, ChaptersCutAtWordsAndAddUpToTheWhole) {
  std::string text;
  for (int i = 0; i < 90; ++i) text += "PARIS ";
  const std::string input = Text(text);
  ExportJob job = Job(m_dir.File("lesson.wav"), input);
  job.timing.speed = 30;
  job.output.chapterMinutes = 1;
  ASSERT_EQ(Export(job), 0) << m_err.str();
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"lesson-01.wav", "lesson-02.wav", "lesson-03.wav", "lesson.txt"}));

  const std::vector<uint8_t> whole = morse_reference::Stream(" " + text, 30, 800);
  const std::vector<uint8_t> word = morse_reference::Stream("PARIS ", 30, 800);
  const std::vector<uint8_t> leadIn(44100, 128);
  const std::vector<uint8_t> wordGap(7 * 1470, 128);
  const size_t minute = 60 * 44100;
  size_t at = 0;
  for (int chapter = 1; chapter <= 3; ++chapter) {
    SCOPED_TRACE(chapter);
    const std::vector<uint8_t> got =
        ToBytes(ReadAudio(m_dir.File("lesson-0" + std::to_string(chapter) + ".wav")));
    ASSERT_GT(got.size(), leadIn.size() + wordGap.size() + 1);
    EXPECT_TRUE(std::equal(leadIn.begin(), leadIn.end(), got.begin())) << "starts with the lead-in";
    const std::vector<uint8_t> morse(got.begin() + static_cast<long>(leadIn.size()), got.end());
    ASSERT_LE(at + morse.size(), whole.size());
    EXPECT_TRUE(std::equal(morse.begin(), morse.end(), whole.begin() + static_cast<long>(at)));
    EXPECT_TRUE(std::equal(wordGap.begin(), wordGap.end(), morse.begin())) << "then the word gap";
    EXPECT_NE(morse[wordGap.size() + 1], 128) << "then a word";
    if (chapter < 3) {
      EXPECT_GE(got.size(), minute);
      EXPECT_LT(got.size(), minute + word.size());
    }
    at += morse.size();
  }
  EXPECT_EQ(at, whole.size());
}

// One progress line for the whole job: it counts every character of every
// chapter once, spoken answers included, and ends at its total.
TEST_F(PracticeExport, ProgressCountsTheWholeJob) {
  std::string text = " ";
  for (int i = 0; i < 60; ++i) text += "PARIS ";
  const std::string input = m_dir.Write("lesson.txt", text.substr(1));
  ExportJob job = Job(m_dir.File("lesson.wav"), input);
  job.sound.speak = "en";
  job.sound.speakPause = 0;
  job.output.chapterMinutes = 1;
  job.timing.speed = 30;
  job.sound.tone = 800;
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  std::vector<uint64_t> bytes;
  std::string message;
  ExportReport report;
  report.say = [&message](const std::string& said, bool) { message += said + '\n'; };
  report.progress = [&](uint32_t done, uint32_t total, uint64_t written) {
    calls.emplace_back(done, total);
    bytes.push_back(written);
  };
  ASSERT_EQ(RunExport(job, report), 0) << message;
  std::filesystem::remove(input);
  EXPECT_EQ(Files(), (std::vector<std::string>{"lesson-01.wav", "lesson-02.wav", "lesson-03.wav"}));
  ASSERT_EQ(calls.size(), text.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i], std::make_pair(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(text.size())));
  }
  // The bytes of every chapter so far: they only grow, and end short of the
  // files by what comes after the last character (its spoken answer).
  uintmax_t files = 0;
  for (const std::string& name : Files()) files += std::filesystem::file_size(m_dir.File(name));
  EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end()));
  EXPECT_GT(bytes.back(), files * 9 / 10);
  EXPECT_LE(bytes.back(), files);
}

// With --key, each chapter has its own key, timed in that chapter: a word's
// cue starts where its first mark starts and ends where its last mark ends,
// and its spoken answer's cue covers the spoken part, after the pause.
TEST_F(PracticeExport, EachChapterKeyIsTimedInItsAudio) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "PARIS ";
  ExportJob job = Job(m_dir.File("lesson.wav"), Text(text));
  job.timing.speed = 30;
  job.sound.speak = "en";
  job.sound.speakPause = 0.5;
  job.output.chapterMinutes = 1;
  job.key.path = m_dir.File("key.srt");
  ASSERT_EQ(Export(job), 0) << m_err.str();
  // A SubRip key has no room for the lesson's record: each has it beside it.
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"key-01.srt", "key-01.srt.lesson", "key-02.srt", "key-02.srt.lesson",
                                      "lesson-01.wav", "lesson-02.wav", "lesson.txt"}));
  size_t words = 0;
  for (const char* chapter : {"01", "02"}) {
    SCOPED_TRACE(chapter);
    const std::vector<uint8_t> audio =
        ToBytes(ReadAudio(m_dir.File(std::string("lesson-") + chapter + ".wav")));
    const auto cues = answer_key_reader::ReadSubtitles(
        TempDir::Read(m_dir.File(std::string("key-") + chapter + ".srt")), true);
    // Whether samples [from, to) in milliseconds hold any sound.
    auto sounds = [&audio](uint64_t fromMs, uint64_t toMs) {
      // The last answer of a chapter ends the file: ranges past it are empty.
      const auto to = static_cast<long>(std::min<uint64_t>(toMs * 441 / 10, audio.size()));
      const auto from = std::min(static_cast<long>(fromMs * 441 / 10), to);
      return std::any_of(audio.begin() + from, audio.begin() + to, [](uint8_t v) { return v != 128; });
    };
    ASSERT_EQ(cues.size() % 2, 0u);
    for (size_t i = 0; i < cues.size(); i += 2) {
      const auto& word = cues[i];
      const auto& spoken = cues[i + 1];
      EXPECT_EQ(word.text, "PARIS");
      EXPECT_EQ(spoken.text, "PARIS (spoken)");
      ASSERT_LE(spoken.end * 441 / 10, audio.size() + 22) << "within the file, to the millisecond";
      EXPECT_FALSE(sounds(word.start - 3, word.start - 1))
          << "silence before the first mark at " << word.start;
      EXPECT_TRUE(sounds(word.start + 1, word.start + 3)) << "the first mark at " << word.start;
      EXPECT_TRUE(sounds(word.end - 3, word.end - 1)) << "the last mark before " << word.end;
      EXPECT_FALSE(sounds(word.end + 1, spoken.start - 1))
          << "the letter gap and the pause after " << word.end;
      EXPECT_GE(spoken.start - word.end, 500u);
      EXPECT_TRUE(sounds(spoken.start + 1, spoken.start + 30)) << "the spoken answer at " << spoken.start;
      EXPECT_FALSE(sounds(spoken.end + 1, spoken.end + 200))
          << "the word gap after the answer at " << spoken.end;
      ++words;
    }
  }
  EXPECT_EQ(words, 30u);
}

TEST_F(PracticeExport, ChapterNames) {
  EXPECT_EQ(ChapterPath("out/lesson.mp3", 0, 1), "out/lesson.mp3");
  EXPECT_EQ(ChapterPath("out/lesson.mp3", 1, 9), "out/lesson-02.mp3");
  EXPECT_EQ(ChapterPath("lesson.v2.ogg", 0, 120), "lesson.v2-001.ogg");
  EXPECT_EQ(ChapterPath("dir.d/lesson", 3, 4), "dir.d/lesson-04");
}

// What an earlier set left beyond a new one: the numbers past the new set in
// its own width, every number of another width, each run up to its first
// gap, regular files only.
TEST_F(PracticeExport, OldChapterExtrasAreTheNumberedFilesPastTheSet) {
  for (const char* name :
       {"o-01.wav", "o-02.wav", "o-03.wav", "o-05.wav", "o-001.wav", "o-002.wav", "o-01.srt"}) {
    m_dir.Write(name, "old");
  }
  std::filesystem::create_directory(m_dir.Path() / "o-0001.wav");
  const std::string o = m_dir.File("o.wav");
  auto named = [&](std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(m_dir.File(name));
    return paths;
  };
  EXPECT_EQ(OldChapterExtras(o, 2), named({"o-03.wav", "o-001.wav", "o-002.wav"}));
  EXPECT_EQ(OldChapterExtras(o, 1), named({"o-01.wav", "o-02.wav", "o-03.wav", "o-001.wav", "o-002.wav"}));
  EXPECT_EQ(OldChapterExtras(o, 120), named({"o-01.wav", "o-02.wav", "o-03.wav"}));
  EXPECT_EQ(OldChapterExtras(o, 3), named({"o-001.wav", "o-002.wav"})) << "o-05.wav is past a gap";
}

// --- other outputs -----------------------------------------------------------------

// An output that keeps what it is given in memory, in 16-bit units, as the
// live sound device would play it.
class KeptSamples final : public ChapterOutput, public AudioFileWriter {
 public:
  AudioFileWriter* Open(size_t /*index*/, uint64_t samples, std::string& /*error*/) override {
    samples_.reserve(static_cast<size_t>(samples));
    return this;
  }
  bool Close(size_t /*index*/, const std::vector<KeyCue>& cues, const std::string& /*text*/,
             std::string& /*error*/) override {
    cues_ = cues;
    return true;
  }
  std::string WriteError(size_t /*index*/) const override { return {}; }
  uint64_t BytesWritten() const override { return samples_.size() * 2; }
  bool Append(const uint8_t* samples, size_t count) override {
    for (size_t i = 0; i < count; ++i) samples_.push_back((samples[i] - 128) * 256);
    return true;
  }
  bool AppendWide(const int16_t* samples, size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }
  bool Finish() override { return true; }

  std::vector<int> samples_;
  std::vector<KeyCue> cues_;
};

// The render a lesson plays is the render its file gets: the same job
// rendered into memory is the FLAC file sample for sample, noise, fading
// and soft edges included, as long as the plan said, with the key's cues.
TEST_F(PracticeExport, AnyOutputGetsTheFilesRender) {
  ExportJob job = Job(m_dir.File("lesson.flac"), "");
  job.source.koch = 8;
  job.source.count = 60;
  job.seed = 5;
  job.timing.wpm = 25;
  job.timing.farnsworthWpm = 15;
  job.sound.noise = 12;
  job.sound.qsbPeriod = 10;
  job.sound.qsbDepth = 6;
  job.key.path = m_dir.File("lesson.vtt");
  ASSERT_EQ(Export(job), 0) << m_err.str();

  ExportReport report;
  PreparedExport prepared;
  ASSERT_EQ(PrepareExport(job, report, prepared), 0);
  const ChapterPlan plan = PlanExport(job, prepared);
  KeptSamples kept;
  std::string error;
  ASSERT_TRUE(RenderExport(job, prepared, plan, kept, error)) << error;
  EXPECT_EQ(kept.samples_.size(), plan.TotalSamples());
  EXPECT_EQ(kept.samples_, ReadAudio(m_dir.File("lesson.flac")).samples);
  EXPECT_FALSE(kept.cues_.empty());
}

// --- tags --------------------------------------------------------------------------

class TaggedExport : public PracticeExport, public ::testing::WithParamInterface<const char*> {};

TEST_P(TaggedExport, TitleArtistAndTrackReadBack) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "PARIS ";
  const std::string extension = GetParam();
  ExportJob job = Job(m_dir.File("lesson." + extension), Text(text));
  job.timing.speed = 30;
  job.output.chapterMinutes = 1;
  job.tags.title = "Lesson 1 \xC3\xA9";
  ASSERT_EQ(Export(job), 0) << m_err.str();
  for (int chapter = 1; chapter <= 2; ++chapter) {
    SCOPED_TRACE(chapter);
    SF_INFO info{};
    SNDFILE* file =
        sf_open(m_dir.File("lesson-0" + std::to_string(chapter) + "." + extension).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    auto tag = [file](int type) {
      const char* value = sf_get_string(file, type);
      return std::string(value != nullptr ? value : "");
    };
    EXPECT_EQ(tag(SF_STR_TITLE), "Lesson 1 \xC3\xA9 (" + std::to_string(chapter) + "/2)");
    EXPECT_EQ(tag(SF_STR_ARTIST), "Sorvane");
    EXPECT_EQ(tag(SF_STR_ALBUM), "Lesson 1 \xC3\xA9");
    EXPECT_EQ(tag(SF_STR_TRACKNUMBER), std::to_string(chapter));
    sf_close(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TaggedExport, ::testing::Values("flac", "ogg", "opus", "mp3"));

// Without --title a file is named after its text, in every format that is
// not the window's classic 8-bit WAV, which stays as it was.
TEST_F(PracticeExport, WithoutTitleTheTextFilesNameIsTheTitle) {
  const std::string text = Text("CQ");
  for (const char* name : {"plain.flac", "plain.mp3", "odd.wav"}) {
    SCOPED_TRACE(name);
    ExportJob job = Job(m_dir.File(name), text);
    job.sound.edges = 2;
    ASSERT_EQ(Export(job), 0) << m_err.str();
    SF_INFO info{};
    SNDFILE* file = sf_open(m_dir.File(name).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    const char* title = sf_get_string(file, SF_STR_TITLE);
    EXPECT_STREQ(title, "lesson");
    sf_close(file);
  }
  ASSERT_EQ(Export(Job(m_dir.File("classic.wav"), text)), 0) << m_err.str();
  SF_INFO info{};
  SNDFILE* file = sf_open(m_dir.File("classic.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(sf_get_string(file, SF_STR_TITLE), nullptr);
  sf_close(file);
}

}  // namespace

namespace {

// --- bitrate -------------------------------------------------------------------

// A file's bitrate as its size over its length: MP3's is constant, Opus's the
// encoder's target, which a sparse tone undershoots a little (hard keying
// here: soft edges leave the encoder still less to code).
TEST_F(PracticeExport, BitrateSetsTheSizeOfMp3AndOpus) {
  struct Case {
    const char* file;
    std::optional<uint32_t> bitrate;
    std::optional<uint32_t> rate;
    double kbps;
    double tolerance;
  };
  const Case cases[] = {
      {"default.mp3", {}, {}, 32, 0.02},  {"fast.mp3", 128, {}, 128, 0.02},   {"low.mp3", 24, {}, 24, 0.05},
      {"lowest.mp3", 8, 11025, 8, 0.05},  {"default.opus", {}, {}, 64, 0.15}, {"thin.opus", 8, {}, 8, 0.15},
      {"widest.opus", 256, {}, 256, 0.5},
  };
  const std::string text = Text("CQ CQ DE JA1ZZ JA1ZZ K PARIS PARIS 73 73 TU");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExportJob job = Job(m_dir.File(c.file), text);
    job.timing.speed = 20;
    job.sound.edges = 0;
    job.output.bitrate = c.bitrate;
    job.output.sampleRate = c.rate;
    ASSERT_EQ(Export(job), 0) << m_err.str();
    SF_INFO info{};
    SNDFILE* file = sf_open(m_dir.File(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    const double kbps =
        static_cast<double>(std::filesystem::file_size(m_dir.File(c.file))) * 8 / seconds / 1000;
    EXPECT_NEAR(kbps, c.kbps, c.kbps * c.tolerance);
  }
}

// A bitrate the format does not take is bad usage, and nothing is written.
TEST_F(PracticeExport, BitrateOutsideTheFormatIsRefused) {
  const std::string text = Text("CQ");
  struct Row {
    const char* file;
    std::optional<uint32_t> rate;
    uint32_t bitrate;
  };
  const Row rows[] = {{"a.mp3", {}, 7},   {"a.mp3", 44100, 24}, {"a.mp3", 22050, 192},
                      {"a.mp3", {}, 321}, {"a.opus", {}, 5},    {"a.opus", {}, 257},
                      {"a.ogg", {}, 64},  {"a.flac", {}, 64},   {"a.wav", {}, 64}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.bitrate));
    ExportJob job = Job(m_dir.File(row.file), text);
    job.output.sampleRate = row.rate;
    job.output.bitrate = row.bitrate;
    EXPECT_EQ(Export(job), 2);
    EXPECT_NE(m_err.str().find("--bitrate"), std::string::npos) << m_err.str();
    EXPECT_EQ(Files(), std::vector<std::string>{"lesson.txt"});
  }
}

// --rate writes the file at that rate and the same length, to the sample
// of the rate; the tone is resampled, so a WAV becomes 16-bit. A rate the
// format cannot take is bad usage and writes nothing.
TEST_F(PracticeExport, RateResamplesToTheSameLength) {
  struct Case {
    const char* file;
    uint32_t rate;
    int fileRate;      // as the file says; 0 for a refused rate
    double tolerance;  // seconds: MP3 frames pad the end
  };
  const Case cases[] = {
      {"phone.wav", 8000, 8000, 1.0 / 8000},
      {"half.flac", 22050, 22050, 1.0 / 22050},
      {"dat.ogg", 48000, 48000, 1.0 / 48000},
      {"old.mp3", 11025, 11025, 0.2},
      {"mid.opus", 24000, 24000, 0.02},
      {"odd.opus", 22050, 0, 0},
      {"odd.mp3", 30000, 0, 0},
  };
  const std::string text = Text("CQ DE JA1ZZ K");
  ExportJob reference16 = Job(m_dir.File("reference.wav"), text);
  reference16.sound.edges = 2;
  ASSERT_EQ(Export(reference16), 0) << m_err.str();
  SF_INFO reference{};
  sf_close(sf_open(m_dir.File("reference.wav").c_str(), SFM_READ, &reference));
  const double seconds = static_cast<double>(reference.frames) / reference.samplerate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExportJob job = Job(m_dir.File(c.file), text);
    job.sound.edges = 2;
    job.output.sampleRate = c.rate;
    const int status = Export(job);
    if (c.fileRate == 0) {
      EXPECT_EQ(status, 2);
      EXPECT_NE(m_err.str().find("--rate"), std::string::npos) << m_err.str();
      EXPECT_FALSE(std::filesystem::exists(m_dir.File(c.file)));
      continue;
    }
    ASSERT_EQ(status, 0) << m_err.str();
    SF_INFO info{};
    SNDFILE* file = sf_open(m_dir.File(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, c.fileRate);
    if (std::string(c.file).ends_with(".wav")) {
      EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    }
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, seconds, c.tolerance + 1e-9);
  }
}

}  // namespace
