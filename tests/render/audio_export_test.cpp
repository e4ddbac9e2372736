// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/audio_export.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/envelope_decoder.h"
#include "support/export_run.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/pellaton_doc.h"

namespace {

using Decoded = envelope_decoder::Audio;
using envelope_decoder::ReadAudio;

// Decodes path with ffmpeg, the library most players on Linux read audio
// through, into 16-bit samples at 44,100 per second. Empty when ffmpeg is
// missing or cannot read the file.
Decoded ReadWithFfmpeg(const std::string& path) {
  Decoded decoded;
  const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -f s16le -ac 1 -ar 44100 -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return decoded;
  int16_t block[4096];
  size_t count = 0;
  while ((count = std::fread(block, sizeof block[0], std::size(block), pipe)) > 0) {
    for (size_t i = 0; i < count; ++i) decoded.samples.push_back(block[i] / 32768.0);
  }
  if (::pclose(pipe) != 0) decoded.samples.clear();
  decoded.rate = 44100;
  return decoded;
}

std::vector<uint8_t> ToBytes(const Decoded& audio) {
  std::vector<uint8_t> bytes;
  for (double sample : audio.samples) bytes.push_back(static_cast<uint8_t>(std::lround(sample * 128) + 128));
  return bytes;
}

class ExportFormats : public ::testing::TestWithParam<AudioFormatName> {
 protected:
  ExportFormats() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}
  TempDir m_dir;
  ScopedEnvironment m_config;
};

TEST_P(ExportFormats, DecodesBackToTheText) {
  const AudioFormatName format = GetParam();
  const std::string out = m_dir.File(std::string("lesson.") + format.extension);
  const std::string text = m_dir.Write("lesson.txt", "CQ DE JA1ZZ PARIS 73?");
  ExportJob job = ExportJobFor(out, text);
  job.timing.speed = 20;
  job.sound.tone = 700;
  job.sound.edges = 0;
  std::string printed, said;
  ASSERT_EQ(RunJob(job, printed, said), 0) << said;
  const std::vector<uint8_t> expected =
      morse_reference::LeadIn(morse_reference::Stream(" CQ DE JA1ZZ PARIS 73?", 20, 700));
  const bool lossless = format.format == AudioFormat::kWav || format.format == AudioFormat::kFlac;
  const bool sixteenBit = format.format != AudioFormat::kWav;
  // libsndfile, which wrote it, and ffmpeg, which most players use, must
  // both hear the same text.
  const std::pair<const char*, Decoded> readers[] = {{"libsndfile", ReadAudio(out)},
                                                     {"ffmpeg", ReadWithFfmpeg(out)}};
  for (const auto& [reader, audio] : readers) {
    SCOPED_TRACE(reader);
    ASSERT_GT(audio.samples.size(), 0u)
        << "the file reads back (scripts/install_deps.sh --test installs ffmpeg)";
    EXPECT_EQ(envelope_decoder::Decode(audio, 20), "CQ DE JA1ZZ PARIS 73?");
    if (lossless && !sixteenBit) {
      EXPECT_EQ(ToBytes(audio), expected) << "sample-exact";
    } else if (lossless) {
      // The sine itself, where the 8-bit file has it truncated to steps of
      // 1/63 of the amplitude: within a step of it everywhere.
      ASSERT_EQ(audio.samples.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_LE(std::abs(audio.samples[i] * 128 - (expected[i] - 128)), 1.0) << "sample " << i;
    } else {
      // Lossy codecs add a little start-up delay and padding, nothing more.
      const double seconds = static_cast<double>(audio.samples.size()) / audio.rate;
      EXPECT_NEAR(seconds, static_cast<double>(expected.size()) / 44100.0, 0.1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Export, ExportFormats, ::testing::ValuesIn(SupportedAudioFormats()),
                         [](const auto& row) { return std::string(row.param.extension); });

// The pages of an Ogg file: each one's serial number, and whether its
// checksum is right.
struct OggPage {
  uint32_t serial;
  bool checksumRight;
};

std::vector<OggPage> OggPages(const std::string& bytes) {
  std::vector<OggPage> pages;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  auto le32 = [](const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  };
  for (size_t at = 0; at + 27 <= bytes.size();) {
    if (bytes.compare(at, 4, "OggS") != 0) return {};  // not pages end to end
    size_t size = 27 + data[at + 26];
    for (size_t i = 0; i < data[at + 26]; ++i) size += data[at + 27 + i];
    if (at + size > bytes.size()) return {};
    pages.push_back({le32(data + at + 14), le32(data + at + 22) == OggPageChecksum(data + at, size)});
    at += size;
  }
  return pages;
}

// --seed promises the same file byte for byte in every format, chapters,
// noise and tags included; Ogg streams get a serial number from the seed
// in every page, each page with a right checksum.
TEST_P(ExportFormats, TheSameSeedMakesTheSameBytes) {
  const std::string extension = GetParam().extension;
  auto exportTwice = [&](const std::string& name, const std::function<void(ExportJob&)>& extra) {
    std::vector<std::string> bytes;
    for (const char* run : {"a", "b"}) {
      ExportJob job = ExportJobFor(m_dir.File(std::string(run) + name + "." + extension), "");
      job.source.random = true;
      job.source.count = 200;
      job.timing.speed = 30;
      extra(job);
      std::string printed, said;
      EXPECT_EQ(RunJob(job, printed, said), 0) << said;
      const std::string first =
          std::string(run) + name + (job.output.chapterMinutes > 0 ? "-01." : ".") + extension;
      bytes.push_back(TempDir::Read(m_dir.File(first)));
    }
    return bytes;
  };
  const std::pair<std::string, std::function<void(ExportJob&)>> seeded[] = {
      {"seed", [](ExportJob& job) { job.seed = 11; }},
      {"all",
       [](ExportJob& job) {
         job.seed = 11;
         job.sound.noise = 10;
         job.tags.title = "T";
         job.output.chapterMinutes = 1;
       }},
  };
  for (const auto& [name, extra] : seeded) {
    const std::vector<std::string> runs = exportTwice(name, extra);
    ASSERT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]) << name;
    if (extension != "ogg" && extension != "opus") continue;
    const std::vector<OggPage> pages = OggPages(runs[0]);
    ASSERT_GT(pages.size(), 2u);
    for (const OggPage& page : pages) {
      EXPECT_EQ(page.serial, OggSerialForSeed(11));
      EXPECT_TRUE(page.checksumRight);
    }
  }
  EXPECT_NE(OggSerialForSeed(11), OggSerialForSeed(12));
  // Without a seed libsndfile's own pages stand: the checksum agrees with
  // libogg's.
  const std::vector<std::string> unseeded = exportTwice("free", [](ExportJob& job) { job.tags.title = "x"; });
  if (extension == "ogg" || extension == "opus") {
    const std::vector<OggPage> pages = OggPages(unseeded[0]);
    ASSERT_GT(pages.size(), 2u);
    for (const OggPage& page : pages) EXPECT_TRUE(page.checksumRight);
  }
}

// Every format but the 8-bit WAV rises into each mark over 5 ms by
// default, keeping hard keying's clicks out; --edges 0 keys hard, and the
// WAV keeps the window's waveform.
TEST_P(ExportFormats, MarksHaveSoftEdgesByDefault) {
  const AudioFormatName format = GetParam();
  const std::string text = m_dir.Write("e.txt", "T");
  auto firstMillisecondPeak = [&](const std::string& name, std::optional<double> edges) {
    const std::string out = m_dir.File(name + "." + format.extension);
    ExportJob job = ExportJobFor(out, text);
    job.timing.speed = 10;
    job.sound.tone = 700;
    job.timing.leadIn = 0.1;
    job.sound.edges = edges;
    std::string printed, said;
    EXPECT_EQ(RunJob(job, printed, said), 0) << said;
    const Decoded audio = ReadAudio(out);
    // The first sample above a twentieth of full scale starts the mark.
    size_t start = 0;
    while (start < audio.samples.size() && std::abs(audio.samples[start]) < 0.05) ++start;
    double peak = 0;
    for (size_t i = start; i < start + 44 && i < audio.samples.size(); ++i)
      peak = std::max(peak, static_cast<double>(std::abs(audio.samples[i])));
    return peak;
  };
  const double soft = firstMillisecondPeak("soft", std::nullopt);
  const double hard = firstMillisecondPeak("hard", 0.0);
  EXPECT_GT(hard, 0.3) << "hard keying starts at once";
  if (format.format == AudioFormat::kWav) {
    EXPECT_EQ(soft, hard) << "the 8-bit WAV keeps the window's waveform";
  } else {
    EXPECT_LT(soft, hard / 2) << "the mark rises over its first milliseconds";
  }
}

TEST(ExportFormats, LosslessAndLossyFormatsAreThere) {
  std::vector<std::string> extensions;
  for (const AudioFormatName& name : SupportedAudioFormats()) extensions.emplace_back(name.extension);
  for (const char* needed : {"wav", "flac", "ogg", "mp3"}) {
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), needed), extensions.end()) << needed;
  }
  EXPECT_EQ(AudioFormatForPath("a/b.FLAC"), AudioFormat::kFlac);
  EXPECT_EQ(AudioFormatForPath("a.tar.ogg"), AudioFormat::kOggVorbis);
  EXPECT_EQ(AudioFormatForPath("noext"), std::nullopt);
  EXPECT_EQ(AudioFormatForPath(".wav"), std::nullopt) << "a hidden file's name is no extension";
  EXPECT_EQ(AudioFormatForPath("x.aiff"), std::nullopt);
}

TEST(RecordingSamples, IsTheLengthOfTheRenderedStream) {
  // Every byte value, with the short and long letter gaps switched in
  // between, so that word gaps fall silent and come back.
  std::string text;
  for (int ch = 1; ch < 256; ++ch) text += static_cast<char>(ch);
  text += "<AB CD>EF GH";
  auto doc = std::make_unique<CPellatonDoc>();
  doc->AppendText(text.data(), static_cast<uint32_t>(text.size()));
  for (uint32_t speed : {3u, 7u, 30u}) {
    EXPECT_EQ(RecordingSamples(*doc, PracticeTiming{speed}),
              morse_reference::Stream(doc->Text(), speed, 800).size())
        << "speed " << speed;
  }
}

}  // namespace
