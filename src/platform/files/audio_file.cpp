// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/audio/wave_out.h"
#include "platform/files/mp3_file.h"
#include "platform/files/output_file.h"
#include "platform/files/wav_file.h"

namespace {

struct FormatEntry {
  AudioFormat format;
  const char* extension;
  int sndfileFormat;  // 0: written by our own WAV writer
};

constexpr std::array<FormatEntry, 5> kFormats = {{
    {AudioFormat::kWav, "wav", 0},
    // FLAC in 16 bits: each 8-bit sample v becomes (v - 128) * 256, so it
    // stays sample-exact, and ffmpeg-based players, which drop the silent
    // frames of 8-bit FLAC, read it right.
    {AudioFormat::kFlac, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {AudioFormat::kOggVorbis, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {AudioFormat::kOpus, "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {AudioFormat::kMp3, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
}};

// Opus codes 48,000 samples per second and nothing near 44,100.
constexpr int kOpusRate = 48000;

bool IsOpus(int sndfileFormat) {
  return (sndfileFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
}

bool IsOpusRate(uint32_t rate) {
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

uint32_t InputRate(uint32_t sampleRate) {
  return sampleRate != 0 ? sampleRate : kWaveSampleRate;
}

// The rate the file is written at, for samples that come at inputRate.
uint32_t FileRate(int sndfileFormat, uint32_t inputRate) {
  return IsOpus(sndfileFormat) && !IsOpusRate(inputRate) ? kOpusRate : inputRate;
}

SF_INFO StreamInfo(int sndfileFormat, uint32_t inputRate = kWaveSampleRate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(FileRate(sndfileFormat, inputRate));
  info.channels = 1;
  info.format = sndfileFormat;
  return info;
}

bool IsMp3(int sndfileFormat) {
  return (sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

// libsndfile sets Opus's bitrate through a compression level from 0 (best)
// to 1: (1 - level) 250,000 + 6,000 bit/s, cut to a whole number. Half a
// unit more keeps the cut from landing one below.
double OpusCompressionLevelFor(uint32_t kbps) {
  return 1.0 - (kbps * 1000.0 - 6000.0 + 0.5) / 250000.0;
}

bool IsSupported(const FormatEntry& entry) {
  // WAV and MP3 are written by our own code.
  if (entry.sndfileFormat == 0 || IsMp3(entry.sndfileFormat)) return true;
  SF_INFO info = StreamInfo(entry.sndfileFormat);
  return sf_format_check(&info) != 0;
}

// Passes an Ogg stream on to an OutputFile a whole page at a time, with the
// serial number of each page set to the one given and its checksum made
// anew. Bytes that are not an Ogg page pass as they are.
class OggSerialWriter {
 public:
  OggSerialWriter(OutputFile& out, std::optional<uint32_t> serial) : m_out(out), m_serial(serial) {}

  bool Write(const void* data, size_t size) {
    if (!m_serial) return m_out.Write(data, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_pending.insert(m_pending.end(), bytes, bytes + size);
    return PassWholePages();
  }
  // Passes on what is held: before a seek, and at the end.
  bool Flush() {
    const bool ok = m_pending.empty() || m_out.Write(m_pending.data(), m_pending.size());
    m_pending.clear();
    return ok;
  }
  int64_t Position() const { return m_out.Position() + static_cast<int64_t>(m_pending.size()); }
  int64_t Length() const { return std::max(m_out.Length(), Position()); }
  OutputFile& Out() { return m_out; }

 private:
  static constexpr size_t kHeader = 27;  // up to the segment count

  bool PassWholePages() {
    size_t start = 0;
    bool ok = true;
    while (ok && m_pending.size() - start >= kHeader) {
      uint8_t* page = m_pending.data() + start;
      if (std::memcmp(page, "OggS", 4) != 0) {
        ok = m_out.Write(page, m_pending.size() - start);
        start = m_pending.size();
        break;
      }
      const size_t segments = page[26];
      if (m_pending.size() - start < kHeader + segments) break;
      size_t size = kHeader + segments;
      for (size_t i = 0; i < segments; ++i) size += page[kHeader + i];
      if (m_pending.size() - start < size) break;
      for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<uint8_t>(*m_serial >> (8 * i));
      std::memset(page + 22, 0, 4);
      const uint32_t checksum = OggPageChecksum(page, size);
      for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(checksum >> (8 * i));
      ok = m_out.Write(page, size);
      start += size;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(start));
    return ok;
  }

  OutputFile& m_out;
  std::optional<uint32_t> m_serial;
  std::vector<uint8_t> m_pending;
};

// libsndfile's virtual I/O over an OutputFile, so that its bytes take the same
// safe way to disk as ours and the output knows how long the file became.
sf_count_t FileLength(void* out) {
  return static_cast<OggSerialWriter*>(out)->Length();
}

sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
  auto* out = static_cast<OggSerialWriter*>(user);
  const sf_count_t base = whence == SEEK_CUR ? out->Position() : whence == SEEK_END ? out->Length() : 0;
  if (!out->Flush()) return -1;
  return out->Out().Seek(base + offset) ? out->Position() : -1;
}

sf_count_t ReadNothing(void* /*destination*/, sf_count_t /*count*/, void* /*out*/) {
  return 0;  // the encoders only write
}

sf_count_t WriteBytes(const void* source, sf_count_t count, void* out) {
  return static_cast<OggSerialWriter*>(out)->Write(source, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t Tell(void* out) {
  return static_cast<OggSerialWriter*>(out)->Position();
}

// Turns 44,100 samples per second into 48,000 by linear interpolation, one
// block at a time: output sample k lies at input position k * 147 / 160.
// Plenty for tones of a few hundred hertz going into a lossy codec.
class Resampler {
 public:
  void Convert(const std::vector<short>& in, std::vector<short>& out) {
    out.clear();
    for (short sample : in) {
      if (m_inputCount > 0) {
        const uint64_t from = m_inputCount - 1;  // the interval [from, from + 1)
        while (m_outputCount * kIn / kOut == from) {
          const auto frac = static_cast<int>(m_outputCount * kIn % kOut);
          out.push_back(static_cast<short>(m_last + (sample - m_last) * frac / static_cast<int>(kOut)));
          ++m_outputCount;
        }
      }
      m_last = sample;
      ++m_inputCount;
    }
  }

 private:
  static constexpr uint64_t kIn = 147;   // 44,100 / 300
  static constexpr uint64_t kOut = 160;  // 48,000 / 300
  uint64_t m_inputCount = 0;
  uint64_t m_outputCount = 0;
  int m_last = 0;
};

class SndfileWriter final : public AudioFileWriter {
 public:
  SndfileWriter(OutputFile& out, std::optional<uint32_t> oggSerial) : m_out(out), m_pages(out, oggSerial) {}
  ~SndfileWriter() override {
    if (m_file != nullptr) sf_close(m_file);
  }
  SndfileWriter(const SndfileWriter&) = delete;
  SndfileWriter& operator=(const SndfileWriter&) = delete;

  bool Open(int sndfileFormat, const AudioTags& tags, uint32_t kbps, uint32_t inputRate) {
    SF_INFO info = StreamInfo(sndfileFormat, inputRate);
    // Only the sounder's own rate comes to Opus unconverted.
    m_resample = static_cast<uint32_t>(info.samplerate) != inputRate;
    m_io = {&FileLength, &SeekTo, &ReadNothing, &WriteBytes, &Tell};
    m_file = sf_open_virtual(&m_io, SFM_WRITE, &info, &m_pages);
    if (m_file == nullptr) m_error = sf_strerror(nullptr);
    return m_file != nullptr && SetBitrate(kbps) && SetTags(tags);
  }

  bool Append(const uint8_t* samples, size_t count) override {
    // 16-bit samples in, so that every 8-bit value maps to one exactly and
    // the lossless formats give back the very same bytes.
    m_wide.resize(count);
    std::transform(samples, samples + count, m_wide.begin(),
                   [](uint8_t sample) { return static_cast<short>((sample - 128) * 256); });
    return WriteWide();
  }

  bool AppendWide(const int16_t* samples, size_t count) override {
    m_wide.assign(samples, samples + count);
    return WriteWide();
  }

  bool Finish() override {
    int result = sf_close(m_file);
    m_file = nullptr;
    if (!m_pages.Flush() && result == 0) result = SF_ERR_SYSTEM;
    if (result != 0 && m_error.empty() && m_out.Failure() == OutputFailure::kNone) {
      m_error = sf_error_number(result);
    }
    return result == 0 && m_error.empty() && m_out.Failure() == OutputFailure::kNone;
  }

  std::string Error() const override { return m_error; }

 private:
  // Before the first sample, which starts the encoder.
  bool SetBitrate(uint32_t kbps) {
    if (kbps == 0) return true;
    double level = OpusCompressionLevelFor(kbps);
    if (sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE) return true;
    m_error = "the encoder takes no bitrate of " + std::to_string(kbps) + " kbit/s";
    return false;
  }

  // The tags go in before the first sample: the Vorbis comments and the
  // ID3 tag head the stream.
  bool SetTags(const AudioTags& tags) {
    const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &tags.title},
                                                          {SF_STR_ARTIST, &tags.artist},
                                                          {SF_STR_ALBUM, &tags.album},
                                                          {SF_STR_TRACKNUMBER, &tags.trackNumber}};
    for (const auto& [type, text] : strings) {
      if (text->empty()) continue;
      const int result = sf_set_string(m_file, type, text->c_str());
      if (result != 0) {
        m_error = sf_error_number(result);
        return false;
      }
    }
    return true;
  }

  bool WriteWide() {
    const std::vector<short>* block = &m_wide;
    if (m_resample) {
      m_resampler.Convert(m_wide, m_resampled);
      block = &m_resampled;
    }
    const auto length = static_cast<sf_count_t>(block->size());
    return Check(sf_write_short(m_file, block->data(), length) == length);
  }

  bool Check(bool ok) {
    if (!ok && m_out.Failure() == OutputFailure::kNone) m_error = sf_strerror(m_file);
    return ok;
  }

  OutputFile& m_out;
  OggSerialWriter m_pages;
  SF_VIRTUAL_IO m_io{};
  SNDFILE* m_file = nullptr;
  std::vector<short> m_wide;
  bool m_resample = false;
  Resampler m_resampler;
  std::vector<short> m_resampled;
  std::string m_error;
};

const FormatEntry& EntryOf(AudioFormat format) {
  return *std::find_if(kFormats.begin(), kFormats.end(),
                       [format](const FormatEntry& entry) { return entry.format == format; });
}

}  // namespace

uint32_t OggSerialForSeed(uint32_t seed) {
  // A mix of the seed's bits (the finaliser of MurmurHash3), so that
  // neighbouring seeds give unlike serials.
  uint32_t value = seed ^ 0x5EED0A11u;
  value ^= value >> 16;
  value *= 0x85EBCA6Bu;
  value ^= value >> 13;
  value *= 0xC2B2AE35u;
  value ^= value >> 16;
  return value;
}

uint32_t OggPageChecksum(const uint8_t* page, size_t size) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
      table[i] = r;
    }
    return table;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const bool field = i >= 22 && i < 26;  // the checksum itself counts as zeros
    crc = (crc << 8) ^ kTable[((crc >> 24) ^ (field ? 0 : page[i])) & 0xFF];
  }
  return crc;
}

std::vector<AudioFormatName> SupportedAudioFormats() {
  std::vector<AudioFormatName> names;
  for (const FormatEntry& entry : kFormats) {
    if (IsSupported(entry)) names.push_back({entry.format, entry.extension});
  }
  return names;
}

std::optional<AudioFormat> AudioFormatForPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const AudioFormatName& name : SupportedAudioFormats()) {
    if (extension == name.extension) return name.format;
  }
  return std::nullopt;
}

bool AudioFormatSeeks(AudioFormat format) {
  // libsndfile rewrites FLAC's stream information on close, and the MP3
  // writer its first frame, the LAME tag.
  return format == AudioFormat::kFlac || format == AudioFormat::kMp3;
}

BitrateRange BitratesOf(AudioFormat format, uint32_t sampleRate) {
  const uint32_t rate = InputRate(sampleRate);
  switch (format) {
    case AudioFormat::kMp3:
      if (rate >= 32000) return {32, 320, 32};
      return rate >= 16000 ? BitrateRange{8, 160, 32} : BitrateRange{8, 64, 32};
    // At 24 kbit/s Opus's own coding leaves a steady tone of 500 to 1,000 Hz
    // with harmonics 65 to 74 dB under it; from 64 they stay 83 dB under
    // (bench/opus_harmonics.sh), the resampling to 48,000 adding nothing
    // measurable. An hour is then 18 MB, 1.3 times MP3's.
    case AudioFormat::kOpus:
      return {6, 256, 64};
    default:
      return {};
  }
}

bool AudioFormatTakesRate(AudioFormat format, uint32_t sampleRate) {
  const FormatEntry& entry = EntryOf(format);
  if (sampleRate < 8000 || sampleRate > 192000) return false;
  if (entry.sndfileFormat == 0) return true;
  if (IsOpus(entry.sndfileFormat)) return IsOpusRate(sampleRate) || sampleRate == kWaveSampleRate;
  if (IsMp3(entry.sndfileFormat)) {
    // The rates of MPEG-1, MPEG-2 and MPEG-2.5, the only ones LAME codes.
    constexpr std::array<uint32_t, 9> kMp3Rates = {8000,  11025, 12000, 16000, 22050,
                                                   24000, 32000, 44100, 48000};
    return std::find(kMp3Rates.begin(), kMp3Rates.end(), sampleRate) != kMp3Rates.end();
  }
  SF_INFO info = StreamInfo(entry.sndfileFormat, sampleRate);
  return sf_format_check(&info) != 0;
}

uint64_t MaxAudioSamples(AudioFormat format, bool wavSixteenBit) {
  if (format == AudioFormat::kWav)
    return wavSixteenBit ? WavFileWriter::kMaxSamples / 2 : WavFileWriter::kMaxSamples;
  return static_cast<uint64_t>(std::numeric_limits<sf_count_t>::max());
}

std::unique_ptr<AudioFileWriter> CreateAudioFileWriter(AudioFormat format, OutputFile& out,
                                                       uint64_t totalSamples, std::string& error,
                                                       const AudioFileOptions& options) {
  const FormatEntry& entry = EntryOf(format);
  if (entry.sndfileFormat == 0) {
    auto wav = std::make_unique<WavFileWriter>(out, totalSamples, options.wavSixteenBit ? 16 : 8,
                                               InputRate(options.sampleRate), options.tags);
    if (wav->Start()) return wav;
    error = wav->Error().empty() ? out.FailureText() : wav->Error();
    return nullptr;
  }
  if (format == AudioFormat::kMp3) {
    auto mp3 = std::make_unique<Mp3FileWriter>(out);
    const uint32_t rate = InputRate(options.sampleRate);
    const uint32_t kbps = options.bitrateKbps != 0 ? options.bitrateKbps : BitratesOf(format, rate).standard;
    if (mp3->Start(rate, kbps, options.tags)) return mp3;
    error = out.Failure() != OutputFailure::kNone ? out.FailureText() : mp3->Error();
    return nullptr;
  }
  const bool ogg = (entry.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
  auto encoder = std::make_unique<SndfileWriter>(out, ogg ? options.oggSerial : std::nullopt);
  const uint32_t rate = InputRate(options.sampleRate);
  const uint32_t kbps = options.bitrateKbps != 0
                            ? options.bitrateKbps
                            : BitratesOf(format, FileRate(entry.sndfileFormat, rate)).standard;
  if (encoder->Open(entry.sndfileFormat, options.tags, kbps, rate)) return encoder;
  error = out.Failure() != OutputFailure::kNone ? out.FailureText() : encoder->Error();
  return nullptr;
}
