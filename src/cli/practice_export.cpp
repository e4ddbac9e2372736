// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/practice_export.h"

#include <memory>
#include <string>

#include "cli/command_line.h"
#include "platform/process/quit_signals.h"
#include "render/answer_key.h"
#include "render/audio_export.h"
#include "render/audio_tags.h"
#include "render/chapters.h"
#include "render/practice_stream.h"
#include "render/speech.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

PracticeSound SoundOf(const CommandLine& line) {
  PracticeSound sound;
  sound.edgeMilliseconds = line.edges;
  sound.noiseRatio = line.noise;
  sound.speak = line.speak.has_value();
  sound.speakPauseSeconds = line.speakPause.value_or(1.0);
  sound.chapterMinutes = line.chapterMinutes;
  if (line.seed) sound.noiseSeed = *line.seed;
  sound.key = !line.keyFile.empty();
  return sound;
}

// The title of an export: --title, else the practice text file's name
// without its extension, else "Sorvane Koch lesson N" or "Sorvane random
// practice" (or "Sorvane practice" for standard input).
std::string PracticeTitle(const CommandLine& line) {
  if (line.title) return *line.title;
  if (line.koch) return "Sorvane Koch lesson " + std::to_string(*line.koch);
  if (line.random) return "Sorvane random practice";
  if (line.file == "-") return "Sorvane practice";
  return PracticeFileTitle(line.file);
}

// True when the export's files carry tags: with --title or --chapter. Without
// them a file stays as the classic export writes it.
bool WantsTags(const CommandLine& line) {
  return line.title.has_value() || line.chapterMinutes > 0;
}

// The plan of the files: the same text rendered into nothing but counters.
ChapterPlan MeasureFiles(const CPellatonDoc& doc, const ExportRequest& request, const PracticeSound& sound) {
  auto copy = std::make_unique<CPellatonDoc>(doc);
  ExportRequest quiet = request;
  quiet.progress = nullptr;
  PracticeStream measure(sound);
  std::string ignored;  // measuring cannot fail
  RenderPractice(*copy, quiet, measure, ignored);
  return measure.Plan();
}

}  // namespace

bool WantsPracticeFiles(const CommandLine& line) {
  return line.edges > 0 || line.noise || line.speak || line.chapterMinutes > 0 || line.title;
}

int ExportPracticeFiles(const CommandLine& line, CPellatonDoc& doc, const ExportRequest& request,
                        const FileIdentity* input, std::string& message) {
  std::string error;
  if (line.speak) {
    const SpeechVoice::Result opened = SpeechVoice::Open(*line.speak, error);
    if (opened != SpeechVoice::Result::kOk) {
      message = "sorvane: --speak: " + error + '\n';
      if (opened == SpeechVoice::Result::kNoVoice) message += "Try 'sorvane --help'.\n";
      return opened == SpeechVoice::Result::kNoVoice ? kExitUsage : kExitFileError;
    }
  }
  const PracticeSound sound = SoundOf(line);
  const ChapterPlan plan = MeasureFiles(doc, request, sound);
  const size_t chapters = plan.chapterSamples.size();
  const bool sixteenBit = sound.noiseRatio.has_value();
  for (size_t i = 0; i < chapters; ++i) {
    if (plan.chapterSamples[i] > MaxAudioSamples(line.format, sixteenBit)) {
      message = "sorvane: cannot write '" + ChapterPath(line.output, i, chapters) +
                "': " + TooLongText(plan.chapterSamples[i] * (sixteenBit ? 2 : 1), line.format) + '\n';
      return kExitFileError;
    }
  }

  // A key would be refused only once its recording is made: refuse it first,
  // so that nothing is written.
  for (size_t i = 0; input != nullptr && !line.keyFile.empty() && i < chapters; ++i) {
    const std::string keyPath = ChapterPath(line.keyFile, i, chapters);
    if (FileIdentity key; IdentifyFile(keyPath, key) && key == *input) {
      message =
          "sorvane: cannot write the answer key '" + keyPath + "': it is the practice text file itself\n";
      return kExitFileError;
    }
  }

  ExitOnTerminationSignals();
  ChapterFiles::Setup setup;
  setup.path = line.output;
  setup.format = line.format;
  setup.output.input = input;
  setup.output.seeks = AudioFormatSeeks(line.format);
  setup.file.wavSixteenBit = sixteenBit;
  setup.withTags = WantsTags(line);
  setup.title = PracticeTitle(line);
  setup.keyPath = line.keyFile;
  if (!line.keyFile.empty()) setup.keyFormat = *KeyFormatForPath(line.keyFile);
  ChapterFiles files(setup, chapters);
  PracticeStream stream(sound, request.tone, plan, files);
  if (!RenderPractice(doc, request, stream, error)) {
    message = "sorvane: cannot write " + error + '\n';
    return kExitFileError;
  }
  return 0;
}
