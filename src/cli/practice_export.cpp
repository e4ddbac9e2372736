// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/practice_export.h"

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/score_command.h"
#include "learn/lesson_record.h"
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

// Soft edges, noise and speech are finer than 8-bit steps: their WAV files
// are 16-bit (a voice in 256 steps hisses).
bool WantsSixteenBitWav(const CommandLine& line) {
  // A resampled tone is no longer on the sounder's 256 steps.
  const bool resampled = line.sampleRate && *line.sampleRate != kWaveSampleRate;
  return line.edges.value_or(0) > 0 || line.noise.has_value() || resampled || line.BandConditions() ||
         line.speak.has_value();
}

constexpr double kDefaultEdgeMilliseconds = 5;

PracticeSound SoundOf(const CommandLine& line) {
  PracticeSound sound;
  sound.edgeMilliseconds = EdgeMilliseconds(line);
  sound.noiseRatio = line.noise;
  sound.speak = line.speak.has_value();
  sound.speakPauseSeconds = line.speakPause.value_or(1.0);
  sound.speakBefore = line.speakBefore;
  sound.chapterMinutes = line.chapterMinutes;
  if (line.seed) sound.noiseSeed = *line.seed;
  sound.key = !line.keyFile.empty();
  sound.leadInSamples = static_cast<uint64_t>(std::llround(line.leadIn * kWaveSampleRate));
  // Every format but the classic 8-bit WAV keeps 16 bits a sample: a tone
  // from the sine itself, free of the 8-bit steps' harmonics.
  sound.cleanTone = line.format != AudioFormat::kWav || WantsSixteenBitWav(line);
  sound.band.qsbPeriodSeconds = line.qsbPeriod.value_or(0);
  sound.band.qsbDepthDecibels = line.qsbDepth.value_or(0);
  sound.band.qrmStations = line.qrm;
  sound.band.qrnPerSecond = line.qrn.value_or(0);
  sound.band.driftHertz = line.pitchDrift.value_or(0);
  sound.chirpHertz = line.chirp.value_or(0);
  sound.fistPercent = line.fist.value_or(0);
  return sound;
}

// The title of an export: --title, else the practice text file's name
// without its extension, else "Sorvane Koch lesson N" or "Sorvane random
// practice" (Wabun's "Sorvane Wabun lesson N", "Sorvane Wabun random
// practice"), or "Sorvane practice" for standard input.
std::string PracticeTitle(const CommandLine& line) {
  if (line.title) return *line.title;
  if (line.koch && line.wabun) return "Sorvane Wabun lesson " + std::to_string(*line.koch);
  if (line.koch) return "Sorvane Koch lesson " + std::to_string(*line.koch);
  if (line.random) return line.wabun ? "Sorvane Wabun random practice" : "Sorvane random practice";
  if (line.material == CommandLine::Material::kWords && !line.wordList.empty())
    return PracticeFileTitle(line.wordList);
  if (line.material != CommandLine::Material::kNone) return std::string(NamesOf(line.material).title);
  if (line.file == "-") return "Sorvane practice";
  return PracticeFileTitle(line.file);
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

// The files of the export with the names they are given, recordings first,
// two of them the same file however they are spelled: a message saying so,
// or empty.
std::string SameFileMessage(const CommandLine& line, size_t chapters) {
  std::map<std::string, std::pair<std::string, bool>> written;  // OutputPlace -> name, is a key
  for (const bool key : {false, true}) {
    const std::string& base = key ? line.keyFile : line.output;
    if (base.empty()) continue;
    for (size_t i = 0; i < chapters; ++i) {
      const std::string path = ChapterPath(base, i, chapters);
      const auto [at, added] = written.emplace(OutputPlace(path), std::make_pair(path, key));
      if (added) continue;
      const auto& [other, otherIsKey] = at->second;
      const std::string what = key ? "the answer key '" + path + "'" : "'" + path + "'";
      const std::string which = key && !otherIsKey ? "the recording '" + other + "' itself"
                                                   : "the file '" + other + "' of the same export";
      return "sorvane: cannot write " + what + ": it is " + which + " (nothing is written)\n";
    }
  }
  return {};
}

// Every chapter and key stays open until the set is put in place: room for
// as many descriptors as the system lets the process have.
void AllowManyOpenFiles() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

double EdgeMilliseconds(const CommandLine& line) {
  if (line.edges) return *line.edges;
  return line.format == AudioFormat::kWav && !WantsSixteenBitWav(line) ? 0 : kDefaultEdgeMilliseconds;
}

bool WantsPracticeFiles(const CommandLine& line) {
  return WantsSixteenBitWav(line) || line.speak || line.chapterMinutes > 0 || line.title ||
         line.format != AudioFormat::kWav;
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
  // Chapters are files named after OUT: beside a FIFO or a device (or in
  // /dev) they would be files the user never asked for.
  if (line.chapterMinutes > 0) {
    for (const std::string* path : {&line.output, &line.keyFile}) {
      if (path->empty() || NamesRegularFileOrNewName(*path)) continue;
      message = "sorvane: --chapter writes files named after '" + *path +
                "', which is not a regular file (a device, a FIFO or a descriptor): give the name of a file\n"
                "Try 'sorvane --help'.\n";
      return kExitUsage;
    }
  }
  PracticeSound sound = SoundOf(line);
  if (sound.speakBefore) sound.text = doc.Text().substr(doc.PlayPosition());
  const ChapterPlan plan = MeasureFiles(doc, request, sound);
  sound.noisePeak = NoisePeak(sound, request.tone);
  const size_t chapters = plan.chapterSamples.size();
  const bool sixteenBit = WantsSixteenBitWav(line);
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

  if (message = SameFileMessage(line, chapters); !message.empty()) return kExitFileError;

  ExitOnTerminationSignals();
  AllowManyOpenFiles();
  ChapterFiles::Setup setup;
  setup.path = line.output;
  setup.format = line.format;
  setup.output.input = input;
  setup.output.seeks = AudioFormatSeeks(line.format);
  setup.file.wavSixteenBit = sixteenBit;
  setup.file.bitrateKbps = line.bitrate.value_or(0);
  setup.file.sampleRate = line.sampleRate.value_or(0);
  setup.file.oggSerial = request.oggSerial;
  // Every file made here has a title, given or taken from the text; only
  // the classic 8-bit WAV without --title stays the window's, untagged.
  setup.withTags = true;
  setup.title = PracticeTitle(line);
  setup.keyPath = line.keyFile;
  if (!line.keyFile.empty()) setup.keyFormat = *KeyFormatForPath(line.keyFile);
  if (!line.keyFile.empty() && NamesRegularFileOrNewName(line.keyFile)) {
    setup.lessonNote = LessonNoteLine(LessonOfExport(line, request.timing.speed));
  }
  setup.album = line.album;
  if (line.track > 0) setup.trackNumber = std::to_string(line.track);
  if (!line.keyFile.empty()) setup.plainKeyPath = line.plainKeyFile;
  ChapterFiles files(setup, chapters);
  PracticeStream stream(sound, request.tone, plan, files);
  if (!RenderPractice(doc, request, stream, error)) {
    message = "sorvane: cannot write " + error + " (nothing is written)\n";
    return kExitFileError;
  }
  // Every file is complete: a stop from here on would only leave a mix of
  // the old set and the new one.
  FinishDespiteStops();
  std::vector<std::string> removed;
  if (!files.Commit(error, removed)) {
    message = "sorvane: cannot put in place " + error + '\n';
    return kExitFileError;
  }
  for (const std::string& warning : files.SidecarWarnings()) message += "sorvane: warning: " + warning + '\n';
  if (!removed.empty()) {
    message += "sorvane: removed what an earlier, longer set of files left:";
    for (const std::string& path : removed) message += " '" + path + "'";
    message += '\n';
  }
  return 0;
}
