// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/course_command.h"
#include "cli/drill_command.h"
#include "cli/generated_text.h"
#include "cli/practice_export.h"
#include "cli/progress_command.h"
#include "cli/progress_line.h"
#include "cli/score_command.h"
#include "learn/lesson_record.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/files/output_file.h"
#include "platform/process/quit_signals.h"
#include "render/answer_key.h"
#include "render/audio_export.h"
#include "render/chapters.h"
#include "render/speech.h"
#include "settings/settings_file.h"
#include "sound/keying_table.h"
#include "sound/morse_sound.h"
#include "text/cli_alphabet.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"
#include "text/random_text.h"

namespace {

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// Practice made by chance rather than read from a file.
bool IsGenerated(const CommandLine& line) {
  return line.random || line.koch.has_value() || line.material != CommandLine::Material::kNone;
}

// The input's identity, so that the export never writes over it; standard
// input's is that of the file it was redirected from.
std::optional<FileIdentity> InputIdentity(const CommandLine& line) {
  if (IsGenerated(line)) return std::nullopt;
  FileIdentity identity;
  if (line.file == "-") {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  if (!IdentifyFile(line.file, identity)) return std::nullopt;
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

// The window cuts a long practice text without a word; on the command line
// the user is told, and the export goes on.
void WarnWhenCut(const CPellatonDoc& doc, const CliText& read, const std::string& path, std::ostream& err) {
  if (!TextWasCut(doc, read, path)) return;
  const uint64_t taken = doc.TextLength() - 1;
  const std::string name = path == "-" ? "standard input" : "'" + path + "'";
  err << "sorvane: warning: " << name << " was cut: only its first " << taken
      << " practice characters are exported (a practice text holds at most "
      << CPellatonDoc::kMaxTextLength - 1 << " characters, from the first " << CPellatonDoc::kRawBufferSize
      << " bytes of its file)\n";
}

// Reads the practice text file into doc, refusing what is no text (unless
// --force) and a text with nothing to send; says on err what was skipped.
// False, said on err, when nothing is to be written.
bool ReadPracticeFile(const CommandLine& line, CPellatonDoc& doc, std::ostream& err) {
  std::string error;
  CliText read;
  if (!LoadFileInputText(doc, line.file, read, error, line.wabun, line.encoding)) {
    err << "sorvane: " << error << '\n';
    return false;
  }
  const std::string name = line.file == "-" ? "standard input" : "'" + line.file + "'";
  if (!read.latin.empty()) {
    err << "sorvane: " << name << " has Latin letters ('" << read.latin
        << "' first), which Wabun does not send; nothing is written (export them without --wabun)\n";
    return false;
  }
  const std::string why = NotTextReason(std::string_view(doc.RawBytes(), doc.RawByteCount()), read);
  if (!why.empty() && !line.force) {
    err << "sorvane: " << name << " is not a practice text: it " << why
        << "; nothing is written (--force exports what can be sent of it)\n";
    return false;
  }
  WarnWhenCut(doc, read, line.file, err);
  if (const std::string skipped = SkippedSummary(read.skipped); !skipped.empty()) {
    err << "sorvane: skipped " << skipped << '\n';
  }
  // A second of silence would look like a recording: an empty text is a
  // failure.
  if (!HasKeyedCharacter(doc.Text())) {
    err << "sorvane: the practice text of " << name
        << " is empty (no character in it can be sent); nothing is written\n";
    return false;
  }
  return true;
}

// Fills doc with the text to render: random or Koch practice, or the text of
// the file. Returns the exit status: 0; 1 when the file cannot be read, is
// no text or holds nothing to send; 2 when the practice asked for does not
// fit a text (said on err).
int RepeatText(const CommandLine& line, const PracticeTiming& timing, CPellatonDoc& doc, std::ostream& err) {
  if (const std::string error = RepeatWords(line, timing, doc); !error.empty()) {
    err << "sorvane: " << error << "\nTry 'sorvane --help'.\n";
    return kExitUsage;
  }
  return 0;
}

int BuildPracticeText(const CommandLine& line, CRandomText& random, const PracticeTiming& timing,
                      CPellatonDoc& doc, std::ostream& err) {
  if (!IsGenerated(line)) {
    if (!ReadPracticeFile(line, doc, err)) return kExitFileError;
    return RepeatText(line, timing, doc, err);
  }
  if (const std::string error = FillGeneratedText(line, random, timing, doc); !error.empty()) {
    err << "sorvane: " << error << "\nTry 'sorvane --help'.\n";
    return kExitUsage;
  }
  const int status = RepeatText(line, timing, doc, err);
  if (const std::string warning = MinutesOverrunWarning(line, timing, doc); status == 0 && !warning.empty())
    err << "sorvane: " << warning << '\n';
  return status;
}

PracticeTiming TimingOf(const CommandLine& line, uint32_t speed) {
  PracticeTiming timing;
  timing.speed = speed;
  timing.spacingSpeed = line.wpm ? line.farnsworthWpm.value_or(0) : line.farnsworth.value_or(0);
  if (line.wpm) timing.unit = PracticeTiming::Unit::kWordsPerMinute;
  timing.wordSpaceUnits = WordSpaceUnits(line);
  timing.leadInSamples = static_cast<uint64_t>(std::llround(line.leadIn * kWaveSampleRate));
  if (line.rampMinutes) {
    timing.rampPeriod = static_cast<uint64_t>(std::llround(*line.rampMinutes * 60 * kWaveSampleRate));
    timing.rampTo = line.rampTo.value_or(line.wpm ? kDefaultRampToWpm : kDefaultRampTo);
  }
  return timing;
}

// True when the recording goes to standard output: "-", or a name of it
// such as /dev/stdout.
bool RecordingOnStandardOutput(const CommandLine& line) {
  return line.output == "-" || NamedDescriptor(line.output) == STDOUT_FILENO;
}

// True when stream is the process's standard output or error and that is a
// terminal.
bool IsTerminal(const std::ostream& stream) {
  if (&stream == &std::cout) return ::isatty(STDOUT_FILENO) == 1;
  if (&stream == &std::cerr) return ::isatty(STDERR_FILENO) == 1;
  return false;
}

// The text of random or Koch practice, its answer key, on out (on err beside
// a recording on standard output). A terminal, where the learner would read
// the answers before hearing them, gets where the key is instead, unless
// --print-key asks for it; scripts reading a pipe or a file get the text.
int PrintGeneratedText(const CommandLine& line, const CPellatonDoc& doc, std::ostream& out,
                       std::ostream& err) {
  if (!IsGenerated(line)) return 0;
  const bool onStandardOutput = RecordingOnStandardOutput(line);
  std::ostream& keyStream = onStandardOutput ? err : out;
  if (!line.printKey && IsTerminal(keyStream)) {
    keyStream << (line.keyFile.empty()
                      ? std::string("The text is not shown, so that the lesson is heard first: --key FILE keeps "
                                    "it to score your copy, --print-key shows it here.")
                      : "The text is in the answer key '" + line.keyFile +
                            "', not shown here, so that the lesson is heard first (--print-key shows it).")
              << '\n'
              << std::flush;
    return 0;
  }
  // As it would be written: prosigns in braces, a line end for each CR.
  std::string text = WrittenText(doc.Text());
  std::replace(text.begin(), text.end(), '\r', '\n');
  keyStream << text << '\n' << std::flush;
  if (!keyStream) {
    err << "sorvane: cannot write the answer key of the random text to "
        << (onStandardOutput ? "standard error" : "standard output") << '\n';
    return kExitFileError;
  }
  return 0;
}

int ExportAudio(const CommandLine& line, std::ostream& out, std::ostream& err) {
  for (const std::string& warning : line.warnings) err << "sorvane: " << warning << '\n';
  // Start from what the window would start with: the saved speed, tone and
  // random classes over the window's own defaults. This sounder only holds
  // them, so it plays into a recorder and opens no audio device. The file is
  // only read: an export is not a run of the window.
  auto saved = std::make_unique<CMorseSound>(std::make_unique<RecordingWaveOut>());
  CRandomText random(1, 0, 1);
  LoadSettings(*saved, random);
  const uint32_t speed = line.wpm ? *line.wpm : line.speed.value_or(saved->GetSpeed());
  if (const std::string error = SpeedOrderError(line, speed); !error.empty()) {
    err << "sorvane: " << error << "\nTry 'sorvane --help'.\n";
    return kExitUsage;
  }

  auto doc = std::make_unique<CPellatonDoc>();  // 320 KiB: not on the stack
  KeyCueCollector cues;
  ExportRequest request;
  request.format = line.format;
  request.timing = TimingOf(line, speed);
  if (const int status = BuildPracticeText(line, random, request.timing, *doc, err); status != 0)
    return status;
  request.tone = line.tone.value_or(saved->GetTone());
  if (line.seed) request.oggSerial = OggSerialForSeed(*line.seed);
  if (!line.keyFile.empty()) request.cues = &cues;
  // Cleared by its destructor on every return below, and by the signal
  // handler on a stop.
  ProgressLine progress(STDERR_FILENO);
  if (::isatty(STDERR_FILENO) == 1) {
    request.progress = [&progress](uint32_t done, uint32_t total, uint64_t bytes) {
      progress.Update(done, total, bytes);
    };
  }

  if (WantsPracticeFiles(line)) {
    const std::optional<FileIdentity> input = InputIdentity(line);
    std::string message;
    const int status = ExportPracticeFiles(line, *doc, request, input ? &*input : nullptr, message);
    progress.Clear();
    err << message;
    return status != 0 ? status : PrintGeneratedText(line, *doc, out, err);
  }
  const uint64_t samples = RecordingSamples(*doc, request.timing);
  if (samples > MaxAudioSamples(line.format)) {
    err << "sorvane: cannot write '" << line.output << "': " << TooLongText(samples, line.format) << '\n';
    return kExitFileError;
  }
  const std::optional<FileIdentity> input = InputIdentity(line);
  // The key would be refused only once the recording is made: refuse it
  // first, so that nothing is written.
  if (FileIdentity key; !line.keyFile.empty() && input && IdentifyFile(line.keyFile, key) && key == *input) {
    err << "sorvane: cannot write the answer key '" << line.keyFile
        << "': it is the practice text file itself\n";
    return kExitFileError;
  }
  if (!line.keyFile.empty() && OutputPlace(line.keyFile) == OutputPlace(line.output)) {
    err << "sorvane: cannot write the answer key '" << line.keyFile << "': it is the recording '"
        << line.output << "' itself (nothing is written)\n";
    return kExitFileError;
  }
  ExitOnTerminationSignals();
  OutputFile file;
  OutputOptions options;
  options.input = input ? &*input : nullptr;
  options.seeks = AudioFormatSeeks(line.format);
  if (!file.Open(line.output, options)) {
    err << "sorvane: cannot write '" << line.output << "': " << file.FailureText() << '\n';
    return kExitFileError;
  }
  std::string error;
  bool written = RenderToFile(*doc, request, samples, file, error);
  progress.Clear();
  if (written && !file.Prepare()) {
    written = false;
    error = file.FailureText();
  }
  if (!written) {
    // The file's destructor drops what was written.
    err << "sorvane: cannot write '" << line.output << "': " << error << '\n';
    return kExitFileError;
  }
  // The recording and its key are put in place together, once both are made.
  OutputFile key;
  OutputOptions keyOptions;
  keyOptions.input = options.input;
  const std::string lessonNote = LessonNoteLine(LessonOfExport(line, speed));
  if (!line.keyFile.empty() &&
      !PrepareAnswerKey(key, line.keyFile, keyOptions, *KeyFormatForPath(line.keyFile), kWaveSampleRate,
                        cues.Cues(), doc->Text(), error, lessonNote)) {
    // A stream has had the recording already; a file is left as it was.
    err << "sorvane: cannot write the answer key '" << line.keyFile << "': " << error << " (the recording '"
        << line.output
        << (NamesRegularFileOrNewName(line.output) ? "' is not written either)\n" : "' was streamed)\n");
    return kExitFileError;
  }
  // A key with no room for the lesson's record gets it beside it.
  OutputFile lessonSidecar;
  const bool wantsSidecar = !line.keyFile.empty() && !KeyHoldsLessonNote(*KeyFormatForPath(line.keyFile)) &&
                            NamesRegularFileOrNewName(line.keyFile);
  // The lesson's record is a help, not part of the set: a folder that only
  // lets files be rewritten in place may refuse it, and the export goes on.
  bool sidecarReady = wantsSidecar;
  if (wantsSidecar && !PrepareLessonSidecar(lessonSidecar, line.keyFile, keyOptions, lessonNote, error)) {
    err << "sorvane: warning: " << SidecarWarning(line.keyFile, error) << '\n';
    sidecarReady = false;
  }
  // Both are complete: a stop from here on would only leave one of them.
  FinishDespiteStops();
  // Both take their names first and their folders are synced after, so that
  // the two go in within moments.
  std::vector<int> folders;
  if (!file.Commit(&folders)) {
    SyncFolders(folders);
    err << "sorvane: cannot write '" << line.output << "': " << file.FailureText() << '\n';
    return kExitFileError;
  }
  if (!line.keyFile.empty() && !key.Commit(&folders)) {
    SyncFolders(folders);
    err << "sorvane: cannot write the answer key '" << line.keyFile << "': " << key.FailureText()
        << " (the recording '" << line.output << "' is written)\n";
    return kExitFileError;
  }
  if (sidecarReady && !lessonSidecar.Commit(&folders)) {
    err << "sorvane: warning: " << SidecarWarning(line.keyFile, lessonSidecar.FailureText()) << '\n';
  }
  if (!SyncFolders(folders)) {
    err << "sorvane: cannot write '" << line.output
        << "': its folder could not be synced: " << std::strerror(errno) << '\n';
    return kExitFileError;
  }
  return PrintGeneratedText(line, *doc, out, err);
}

// The voices --speak takes, one a line, sorted by language as espeak-ng
// sorts them, then the variants.
int ListVoices(std::ostream& out, std::ostream& err) {
  SpeechVoice::Catalogue catalogue;
  std::string error;
  if (SpeechVoice::List(catalogue, error) != SpeechVoice::Result::kOk) {
    err << "sorvane: --voices: " << error << '\n';
    return kExitFileError;
  }
  out << "Voices of --speak: a language, identifier or name, with +VARIANT if you\n"
         "like (--speak=en-us+f3).\n\n";
  char line[256];
  std::snprintf(line, sizeof line, "%-16s %-28s %s\n", "LANGUAGE", "IDENTIFIER", "NAME");
  out << line;
  for (const SpeechVoice::Voice& voice : catalogue.voices) {
    const std::string language = voice.languages.empty() ? std::string("-") : voice.languages.front();
    std::snprintf(line, sizeof line, "%-16s %-28s %s\n", language.c_str(), voice.identifier.c_str(),
                  voice.name.c_str());
    out << line;
  }
  out << "\nVARIANTS\n";
  std::string row;
  for (const std::string& variant : catalogue.variants) {
    if (!row.empty() && row.size() + 1 + variant.size() > 78) {
      out << row << '\n';
      row.clear();
    }
    row += (row.empty() ? "" : " ") + variant;
  }
  if (!row.empty()) out << row << '\n';
  return 0;
}

}  // namespace

int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      out << UsageText();
      return 0;
    case CommandLine::Action::kVersion:
      out << VersionText();
      return 0;
    case CommandLine::Action::kVoices:
      return ListVoices(out, err);
    case CommandLine::Action::kExport:
      return ExportAudio(line, out, err);
    case CommandLine::Action::kScore:
      return RunScore(line, out, err);
    case CommandLine::Action::kProgress:
      return RunProgress(line, out, err);
    case CommandLine::Action::kDrill:
      return RunDrill(line, STDIN_FILENO, out, err);
    case CommandLine::Action::kCourse:
      return RunCourse(line, out, err);
    case CommandLine::Action::kUsageError:
      err << "sorvane: " << line.error << "\nTry 'sorvane --help'.\n";
      return kExitUsage;
    case CommandLine::Action::kRunWindow:
      break;
  }
  return kExitUsage;
}
