// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/audio_export.h"

#include "text/wabun.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/files/binary_file.h"
#include "platform/files/output_file.h"
#include "render/answer_key.h"
#include "sound/morse_sound.h"
#include "text/cli_alphabet.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

// A device that plays nothing: every buffer goes straight to the sink and
// is done at once. A failed write is kept here for the export to report, not
// turned into the sounder's message box.
class EncoderWaveOut final : public WaveOut {
 public:
  explicit EncoderWaveOut(PracticeSink& sink) : m_sink(sink) {}
  int Open() override { return kWaveOutOk; }
  int PrepareHeader(WaveHeader& /*header*/) override { return kWaveOutOk; }
  int Write(WaveHeader& header) override {
    if (!m_failed) m_failed = !m_sink.Append(header.data, header.length);
    header.flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
    return kWaveOutOk;
  }
  bool Failed() const { return m_failed; }

 private:
  PracticeSink& m_sink;
  bool m_failed = false;
};

std::string WriteError(const OutputFile& out, const AudioFileWriter& writer) {
  return out.Failure() != OutputFailure::kNone ? out.FailureText() : writer.Error();
}

// The classic export: the sounder's samples into one file as they are.
class WriterSink final : public PracticeSink {
 public:
  WriterSink(AudioFileWriter& writer, const OutputFile& out, KeyCueCollector* cues)
      : m_writer(writer), m_out(out), m_cues(cues) {}
  bool Begin(char /*ch*/, uint32_t /*unitSamples*/) override { return true; }
  bool Append(const uint8_t* samples, size_t count) override {
    m_position += count;
    return m_writer.Append(samples, count);
  }
  bool Finish() override { return m_writer.Finish(); }
  std::string Error() const override { return WriteError(m_out, m_writer); }
  uint64_t Position() const override { return m_position; }
  KeyCueCollector* Cues() override { return m_cues; }
  uint64_t BytesWritten() const override { return static_cast<uint64_t>(m_out.Length()); }

 private:
  AudioFileWriter& m_writer;
  const OutputFile& m_out;
  KeyCueCollector* m_cues;
  uint64_t m_position = 0;
};

}  // namespace

void RecordingLength::Add(char ch) {
  ++m_characters;
  const CMorseSound::Keying keying = m_keying.Next(ch, m_samples, m_longLetterGap);
  m_samples += CMorseSound::RenderedParts(ch, keying, m_longLetterGap).Total();
}

uint64_t RecordingSamples(const CPellatonDoc& doc, const PracticeTiming& timing) {
  const std::string text = doc.Text();
  RecordingLength length(timing);
  for (size_t i = doc.PlayPosition(); i < text.size(); ++i) length.Add(text[i]);
  return length.Samples();
}

std::string TooLongText(uint64_t samples, AudioFormat format) {
  const uint64_t minutes = samples / kWaveSampleRate / 60;
  const std::string length = std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
  if (format == AudioFormat::kWav) {
    return "too long: the recording would take " + std::to_string(samples + 44) + " bytes (" + length +
           "), more than the 4 GiB a WAV file can hold; choose a faster speed or a shorter text";
  }
  return "too long: the recording would have " + std::to_string(samples) + " samples (" + length +
         "), more than this format can hold";
}

bool RenderPractice(CPellatonDoc& doc, const ExportRequest& request, PracticeSink& sink, std::string& error) {
  auto device = std::make_unique<EncoderWaveOut>(sink);
  EncoderWaveOut& encoder = *device;
  auto sound = std::make_unique<CMorseSound>(std::move(device));
  sound->SetTone(request.tone);
  PracticeKeying keying(request.timing);
  const auto characters = static_cast<uint32_t>(doc.TextLength() - doc.PlayPosition());
  uint32_t done = 0;
  for (char ch = doc.NextChar(); ch != 0; ch = doc.NextChar()) {
    const CMorseSound::Keying character = keying.Next(ch, sound->SentSamples(), sound->HasLongLetterGap());
    sound->SetKeying(character);
    if (!sink.Begin(ch, character.unit)) {
      error = sink.Error();
      return false;
    }
    if (KeyCueCollector* cues = sink.Cues(); cues != nullptr) {
      bool longLetterGap = sound->HasLongLetterGap();
      const uint32_t sounding = CMorseSound::RenderedParts(ch, character, longLetterGap).sounding;
      cues->Add(ch, sink.Position(), sounding);
    }
    sound->SendChar(ch);
    if (encoder.Failed()) {
      error = sink.Error();
      return false;
    }
    if (request.progress) request.progress(++done, characters, sink.BytesWritten());
  }
  if (!sink.Finish()) {
    error = sink.Error();
    return false;
  }
  return true;
}

bool RenderToFile(CPellatonDoc& doc, const ExportRequest& request, uint64_t totalSamples, OutputFile& out,
                  std::string& error) {
  AudioFileOptions options;
  options.oggSerial = request.oggSerial;
  std::unique_ptr<AudioFileWriter> writer =
      CreateAudioFileWriter(request.format, out, totalSamples, error, options);
  if (!writer) return false;
  WriterSink sink(*writer, out, request.cues);
  const std::vector<uint8_t> silence(kWaveSampleRate, kWaveSilence);
  for (uint64_t left = request.timing.leadInSamples; left > 0;) {
    const size_t part = std::min<uint64_t>(left, silence.size());
    left -= part;
    if (!sink.Append(silence.data(), part)) {
      error = sink.Error();
      return false;
    }
  }
  return RenderPractice(doc, request, sink, error);
}

bool LoadFileInputText(CPellatonDoc& doc, const std::string& path, CliText& read, std::string& error,
                       bool wabun, const std::string& encoding) {
  std::string why;
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "standard input" : "'" + path + "'";
  switch (standardInput ? LoadPracticeStandardInput(doc, why) : LoadPracticeStream(doc, path, why)) {
    case PracticeFileLoad::kCannotOpen:
      error = "cannot open " + name + (standardInput ? ": it is closed" : ": not a readable file or stream");
      return false;
    case PracticeFileLoad::kReadError:
      error = "cannot read " + name + ": " + why;
      return false;
    case PracticeFileLoad::kLoaded:
      break;
  }
  const bool cutShort = doc.RawByteCount() == CPellatonDoc::kRawBufferSize;
  const std::string_view bytes(doc.RawBytes(), doc.RawByteCount());
  if (wabun) {
    const std::string utf8 = WabunBytesAsUtf8(bytes, encoding, cutShort, why);
    if (!why.empty()) {
      error = "cannot read " + name + ": " + why;
      return false;
    }
    read = ReadWabunText(utf8, cutShort && encoding.empty());
  } else {
    read = ReadCliText(bytes, cutShort);
  }
  doc.ClearText();
  doc.AppendChar(' ');
  doc.AppendKeyedText(read.text);
  return true;
}
