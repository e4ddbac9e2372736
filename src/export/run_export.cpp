// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/run_export.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/generated_text.h"
#include "learn/lesson_record.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/process/exit_status.h"
#include "platform/process/stop_signals.h"
#include "render/answer_key.h"
#include "render/audio_export.h"
#include "render/audio_tags.h"
#include "render/chapters.h"
#include "render/practice_stream.h"
#include "render/speech.h"
#include "settings/settings_file.h"
#include "sound/keying_table.h"
#include "sound/morse_sound.h"
#include "text/cli_alphabet.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"
#include "text/random_text.h"

namespace {

// Soft edges, noise and speech are finer than 8-bit steps: their WAV files
// are 16-bit (a voice in 256 steps hisses).
bool WantsSixteenBitWav(const ExportJob& job) {
  // A resampled tone is no longer on the sounder's 256 steps.
  const bool resampled = job.output.sampleRate && *job.output.sampleRate != kWaveSampleRate;
  return job.sound.edges.value_or(0) > 0 || job.sound.noise.has_value() || resampled ||
         job.sound.BandConditions() || job.sound.speak.has_value();
}

constexpr double kDefaultEdgeMilliseconds = 5;

PracticeSound SoundOf(const ExportJob& job) {
  PracticeSound sound;
  sound.edgeMilliseconds = EdgeMilliseconds(job);
  sound.noiseRatio = job.sound.noise;
  sound.speak = job.sound.speak.has_value();
  sound.speakPauseSeconds = job.sound.speakPause.value_or(1.0);
  sound.speakBefore = job.sound.speakBefore;
  sound.chapterMinutes = job.output.chapterMinutes;
  if (job.seed) sound.noiseSeed = *job.seed;
  sound.key = !job.key.path.empty();
  sound.leadInSamples = static_cast<uint64_t>(std::llround(job.timing.leadIn * kWaveSampleRate));
  // Every format but the classic 8-bit WAV keeps 16 bits a sample: a tone
  // from the sine itself, free of the 8-bit steps' harmonics.
  sound.cleanTone = job.output.format != AudioFormat::kWav || WantsSixteenBitWav(job);
  sound.band.qsbPeriodSeconds = job.sound.qsbPeriod.value_or(0);
  sound.band.qsbDepthDecibels = job.sound.qsbDepth.value_or(0);
  sound.band.qrmStations = job.sound.qrm;
  sound.band.qrnPerSecond = job.sound.qrn.value_or(0);
  sound.band.driftHertz = job.sound.pitchDrift.value_or(0);
  sound.chirpHertz = job.sound.chirp.value_or(0);
  sound.fistPercent = job.sound.fist.value_or(0);
  return sound;
}

// The title of an export: --title, else the practice text file's name
// without its extension, else "Sorvane Koch lesson N" or "Sorvane random
// practice" (Wabun's "Sorvane Wabun lesson N", "Sorvane Wabun random
// practice"), or "Sorvane practice" for standard input.
std::string PracticeTitle(const ExportJob& job) {
  if (job.tags.title) return *job.tags.title;
  if (job.source.koch && job.source.wabun) return "Sorvane Wabun lesson " + std::to_string(*job.source.koch);
  if (job.source.koch) return "Sorvane Koch lesson " + std::to_string(*job.source.koch);
  if (job.source.random)
    return job.source.wabun ? "Sorvane Wabun random practice" : "Sorvane random practice";
  if (job.source.material == ExportJob::Material::kWords && !job.source.wordList.empty())
    return PracticeFileTitle(job.source.wordList);
  if (job.source.material != ExportJob::Material::kNone)
    return std::string(NamesOf(job.source.material).title);
  if (job.source.file == "-") return "Sorvane practice";
  return PracticeFileTitle(job.source.file);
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
std::string SameFileMessage(const ExportJob& job, size_t chapters) {
  std::map<std::string, std::pair<std::string, bool>> written;  // OutputPlace -> name, is a key
  for (const bool key : {false, true}) {
    const std::string& base = key ? job.key.path : job.output.path;
    if (base.empty()) continue;
    for (size_t i = 0; i < chapters; ++i) {
      const std::string path = ChapterPath(base, i, chapters);
      const auto [at, added] = written.emplace(OutputPlace(path), std::make_pair(path, key));
      if (added) continue;
      const auto& [other, otherIsKey] = at->second;
      const std::string what = key ? "the answer key '" + path + "'" : "'" + path + "'";
      const std::string which = key && !otherIsKey ? "the recording '" + other + "' itself"
                                                   : "the file '" + other + "' of the same export";
      return "cannot write " + what + ": it is " + which + " (nothing is written)";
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

// "standard input" or "'lesson.txt'": the practice text file in a message.
std::string InputName(const ExportJob& job) {
  return job.source.file == "-" ? "standard input" : "'" + job.source.file + "'";
}

// The input's identity, so that the export never writes over it; standard
// input's is that of the file it was redirected from.
std::optional<FileIdentity> InputIdentity(const ExportJob& job) {
  if (job.Generated()) return std::nullopt;
  FileIdentity identity;
  if (job.source.file == "-") {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  if (!IdentifyFile(job.source.file, identity)) return std::nullopt;
  return identity;
}

// True when the practice text was cut: the bytes loaded hold more
// characters than the text took, or the file goes on past them. Only what
// was loaded is looked at, and the file's size: a huge file is not read.
bool TextWasCut(const CPellatonDoc& doc, const CliText& read, const std::string& path) {
  const uint64_t taken = doc.TextLength() - 1;  // after the leading space
  if (read.text.size() > taken) return true;
  struct stat info {};
  return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<uint64_t>(info.st_size) > doc.RawByteCount();
}

// The window cuts a long practice text without a word; an export tells the
// user, and goes on.
void WarnWhenCut(const ExportJob& job, const CPellatonDoc& doc, const CliText& read, ExportReport& report) {
  if (!TextWasCut(doc, read, job.source.file)) return;
  const uint64_t taken = doc.TextLength() - 1;
  report.Say("warning: " + InputName(job) + " was cut: only its first " + std::to_string(taken) +
             " practice characters are exported (a practice text holds at most " +
             std::to_string(CPellatonDoc::kMaxTextLength - 1) + " characters, from the first " +
             std::to_string(CPellatonDoc::kRawBufferSize) + " bytes of its file)");
}

// Reads the practice text file into doc, refusing what is no text (unless
// forced) and a text with nothing to send; says what was skipped. False,
// said, when nothing is to be written.
bool ReadPracticeFile(const ExportJob& job, CPellatonDoc& doc, ExportReport& report) {
  std::string error;
  CliText read;
  if (!LoadFileInputText(doc, job.source.file, read, error, job.source.wabun, job.source.encoding)) {
    report.Say(error);
    return false;
  }
  const std::string name = InputName(job);
  if (!read.latin.empty()) {
    report.Say(name + " has Latin letters ('" + read.latin +
               "' first), which Wabun does not send; nothing is written (export them without --wabun)");
    return false;
  }
  const std::string why = NotTextReason(std::string_view(doc.RawBytes(), doc.RawByteCount()), read);
  if (!why.empty() && !job.source.force) {
    report.Say(name + " is not a practice text: it " + why +
               "; nothing is written (--force exports what can be sent of it)");
    return false;
  }
  WarnWhenCut(job, doc, read, report);
  if (const std::string skipped = SkippedSummary(read.skipped); !skipped.empty())
    report.Say("skipped " + skipped);
  // A second of silence would look like a recording: an empty text is a
  // failure.
  if (!HasKeyedCharacter(doc.Text())) {
    report.Say("the practice text of " + name +
               " is empty (no character in it can be sent); nothing is written");
    return false;
  }
  return true;
}

int RepeatText(const ExportJob& job, const PracticeTiming& timing, CPellatonDoc& doc, ExportReport& report) {
  if (const std::string error = RepeatWords(job, timing, doc); !error.empty()) {
    report.Say(error, true);
    return kExitUsage;
  }
  return kExitDone;
}

// Fills doc with the text to render: generated practice, or the text of
// the file. Returns the exit status: 0; 1 when the file cannot be read, is
// no text or holds nothing to send; 2 when the practice asked for does not
// fit a text.
int BuildPracticeText(const ExportJob& job, CRandomText& random, const PracticeTiming& timing,
                      CPellatonDoc& doc, ExportReport& report) {
  if (!job.Generated()) {
    if (!ReadPracticeFile(job, doc, report)) return kExitFailure;
    return RepeatText(job, timing, doc, report);
  }
  if (const std::string error = FillGeneratedText(job, random, timing, doc); !error.empty()) {
    report.Say(error, true);
    return kExitUsage;
  }
  const int status = RepeatText(job, timing, doc, report);
  if (const std::string warning = MinutesOverrunWarning(job, timing, doc); status == 0 && !warning.empty())
    report.Say(warning);
  return status;
}

// Espeak-ng's voice, opened before anything is rendered. Returns the exit
// status: 0, 1 its data is missing, 2 no such voice.
int OpenVoice(const ExportJob& job, ExportReport& report) {
  if (!job.sound.speak) return kExitDone;
  std::string error;
  const SpeechVoice::Result opened = SpeechVoice::Open(*job.sound.speak, error);
  if (opened == SpeechVoice::Result::kOk) return kExitDone;
  const bool noVoice = opened == SpeechVoice::Result::kNoVoice;
  report.Say("--speak: " + error, noVoice);
  return noVoice ? kExitUsage : kExitFailure;
}

// Chapters are files named after OUT: beside a FIFO or a device (or in
// /dev) they would be files the user never asked for.
bool ChaptersHaveFileNames(const ExportJob& job, ExportReport& report) {
  if (job.output.chapterMinutes == 0) return true;
  for (const std::string* path : {&job.output.path, &job.key.path}) {
    if (path->empty() || NamesRegularFileOrNewName(*path)) continue;
    report.Say(
        "--chapter writes files named after '" + *path +
            "', which is not a regular file (a device, a FIFO or a descriptor): give the name of a file",
        true);
    return false;
  }
  return true;
}

// Refuses, before anything is written, a recording too long for its format
// and a key that is the practice text file itself.
bool FilesFit(const ExportJob& job, const ChapterPlan& plan, const FileIdentity* input,
              ExportReport& report) {
  const size_t chapters = plan.chapterSamples.size();
  const bool sixteenBit = WantsSixteenBitWav(job);
  for (size_t i = 0; i < chapters; ++i) {
    if (plan.chapterSamples[i] > MaxAudioSamples(job.output.format, sixteenBit)) {
      report.Say("cannot write '" + ChapterPath(job.output.path, i, chapters) +
                 "': " + TooLongText(plan.chapterSamples[i] * (sixteenBit ? 2 : 1), job.output.format));
      return false;
    }
  }
  for (size_t i = 0; input != nullptr && !job.key.path.empty() && i < chapters; ++i) {
    const std::string keyPath = ChapterPath(job.key.path, i, chapters);
    if (FileIdentity key; IdentifyFile(keyPath, key) && key == *input) {
      report.Say("cannot write the answer key '" + keyPath + "': it is the practice text file itself");
      return false;
    }
  }
  if (const std::string same = SameFileMessage(job, chapters); !same.empty()) {
    report.Say(same);
    return false;
  }
  return true;
}

ChapterFiles::Setup FilesOf(const ExportJob& job, const PreparedExport& prepared, const FileIdentity* input) {
  ChapterFiles::Setup setup;
  setup.path = job.output.path;
  setup.format = job.output.format;
  setup.output.input = input;
  setup.output.seeks = AudioFormatSeeks(job.output.format);
  setup.file.wavSixteenBit = WantsSixteenBitWav(job);
  setup.file.bitrateKbps = job.output.bitrate.value_or(0);
  setup.file.sampleRate = job.output.sampleRate.value_or(0);
  setup.file.oggSerial = prepared.request.oggSerial;
  // Every file but the classic 8-bit WAV has a title, given or taken from
  // the text; that one stays the window's, untagged, unless given one.
  setup.withTags = WantsTags(job);
  setup.title = PracticeTitle(job);
  setup.keyPath = job.key.path;
  if (!job.key.path.empty()) setup.keyFormat = *KeyFormatForPath(job.key.path);
  if (!job.key.path.empty() && NamesRegularFileOrNewName(job.key.path)) {
    setup.lessonNote = LessonNoteLine(LessonOfExport(job, prepared.request.timing.speed));
  }
  setup.album = job.tags.album;
  if (job.tags.track > 0) setup.trackNumber = std::to_string(job.tags.track);
  if (!job.key.path.empty()) setup.plainKeyPath = job.key.plainPath;
  return setup;
}

// Puts the finished set in place and says what it removed.
int CommitFiles(ChapterFiles& files, ExportReport& report) {
  std::string error;
  std::vector<std::string> removed;
  if (!files.Commit(error, removed)) {
    report.Say("cannot put in place " + error);
    return kExitFailure;
  }
  for (const std::string& warning : files.SidecarWarnings()) report.Say("warning: " + warning);
  if (!removed.empty()) {
    std::string said = "removed what an earlier, longer set of files left:";
    for (const std::string& path : removed) said += " '" + path + "'";
    report.Say(said);
  }
  return kExitDone;
}

// What a failed render leaves, for its message: nothing, unless the
// recording went to a stream before its key failed.
std::string WhatWasWritten(const ExportJob& job, const ChapterFiles& files) {
  if (!files.KeyFailed()) return " (nothing is written)";
  const std::string recording = "the recording '" + job.output.path + "'";
  return NamesRegularFileOrNewName(job.output.path) ? " (" + recording + " is not written either)"
                                                    : " (" + recording + " was streamed)";
}

// The written form of generated practice, its answer key: prosigns in
// braces, a line end for each CR.
std::string GeneratedKeyText(const CPellatonDoc& doc) {
  std::string text = WrittenText(doc.Text());
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

}  // namespace

void ExportReport::Say(const std::string& text, bool usage) {
  if (say) say(text, usage);
}

double EdgeMilliseconds(const ExportJob& job) {
  if (job.sound.edges) return *job.sound.edges;
  return job.output.format == AudioFormat::kWav && !WantsSixteenBitWav(job) ? 0 : kDefaultEdgeMilliseconds;
}

bool WantsTags(const ExportJob& job) {
  return WantsSixteenBitWav(job) || job.sound.speak || job.output.chapterMinutes > 0 || job.tags.title ||
         job.output.format != AudioFormat::kWav;
}

LessonRecord LessonOfExport(const ExportJob& job, uint32_t speed) {
  LessonRecord lesson;
  lesson.kind = NamesOf(job.source.material).kind;
  if (lesson.kind.empty()) lesson.kind = job.source.koch ? "koch" : job.source.random ? "random" : "text";
  lesson.koch = job.source.koch;
  // A Wabun lesson counts the Wabun order: kind wabun says so, and readers
  // take its lesson for no Latin one (KochLessonOf).
  if (job.source.wabun) lesson.kind = "wabun";
  lesson.speed = speed;
  lesson.wordsPerMinute = job.timing.wpm.has_value();
  lesson.farnsworth = job.timing.wpm ? job.timing.farnsworthWpm : job.timing.farnsworth;
  if (job.Generated()) lesson.seed = job.seed;
  lesson.focus = job.source.focus;
  lesson.date = UtcNow();
  return lesson;
}

int PrepareExport(const ExportJob& job, ExportReport& report, PreparedExport& prepared) {
  for (const std::string& warning : job.warnings) report.Say(warning);
  // Start from what the window would start with: the saved speed, tone and
  // random classes over the window's own defaults. This sounder only holds
  // them, so it plays into a recorder and opens no audio device. The file is
  // only read: an export is not a run of the window.
  auto saved = std::make_unique<CMorseSound>(std::make_unique<RecordingWaveOut>());
  CRandomText random(1, 0, 1);
  LoadSettings(*saved, random);
  const uint32_t speed = job.timing.wpm ? *job.timing.wpm : job.timing.speed.value_or(saved->GetSpeed());
  if (const std::string error = SpeedOrderError(job, speed); !error.empty()) {
    report.Say(error, true);
    return kExitUsage;
  }
  prepared.doc = std::make_unique<CPellatonDoc>();  // 320 KiB: not on the stack
  prepared.request.format = job.output.format;
  prepared.request.timing = TimingOf(job, speed);
  if (const int status = BuildPracticeText(job, random, prepared.request.timing, *prepared.doc, report);
      status != kExitDone)
    return status;
  prepared.request.tone = job.sound.tone.value_or(saved->GetTone());
  if (job.seed) prepared.request.oggSerial = OggSerialForSeed(*job.seed);
  prepared.request.progress = report.progress;
  if (job.Generated()) prepared.generatedText = GeneratedKeyText(*prepared.doc);
  return kExitDone;
}

// The sound of job's stream for its text.
PracticeSound StreamSound(const ExportJob& job, const PreparedExport& prepared) {
  PracticeSound sound = SoundOf(job);
  if (sound.speakBefore) sound.text = prepared.doc->Text().substr(prepared.doc->PlayPosition());
  return sound;
}

ChapterPlan PlanExport(const ExportJob& job, const PreparedExport& prepared) {
  return MeasureFiles(*prepared.doc, prepared.request, StreamSound(job, prepared));
}

bool RenderExport(const ExportJob& job, PreparedExport& prepared, const ChapterPlan& plan,
                  ChapterOutput& output, std::string& error) {
  PracticeSound sound = StreamSound(job, prepared);
  // The noise's headroom goes by the tone.
  sound.noisePeak = NoisePeak(sound, prepared.request.tone);
  PracticeStream stream(sound, prepared.request.tone, plan, output);
  return RenderPractice(*prepared.doc, prepared.request, stream, error);
}

int RunExport(const ExportJob& job, ExportReport& report) {
  PreparedExport prepared;
  if (const int status = PrepareExport(job, report, prepared); status != kExitDone) return status;
  if (const int status = OpenVoice(job, report); status != kExitDone) return status;
  if (!ChaptersHaveFileNames(job, report)) return kExitUsage;
  const ChapterPlan plan = PlanExport(job, prepared);
  const std::optional<FileIdentity> input = InputIdentity(job);
  if (!FilesFit(job, plan, input ? &*input : nullptr, report)) return kExitFailure;

  ExitOnTerminationSignals();
  AllowManyOpenFiles();
  ChapterFiles files(FilesOf(job, prepared, input ? &*input : nullptr), plan.chapterSamples.size());
  std::string error;
  if (!RenderExport(job, prepared, plan, files, error)) {
    report.Say("cannot write " + error + WhatWasWritten(job, files));
    return kExitFailure;
  }
  // Every file is complete: a stop from here on would only leave a mix of
  // the old set and the new one.
  FinishDespiteStops();
  if (const int status = CommitFiles(files, report); status != kExitDone) return status;
  report.generatedText = prepared.generatedText;
  return kExitDone;
}
