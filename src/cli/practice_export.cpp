// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/practice_export.h"

#include <memory>
#include <string>

#include "cli/answer_key.h"
#include "cli/audio_export.h"
#include "cli/audio_tags.h"
#include "cli/chapters.h"
#include "cli/command_line.h"
#include "cli/practice_stream.h"
#include "cli/speech.h"
#include "platform/quit_signals.h"
#include "text/pellaton_doc.h"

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
