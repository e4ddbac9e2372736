#include "app/cli.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/audio_export.h"
#include "app/command_line.h"
#include "app/practice_text.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/output_file.h"
#include "platform/quit_signals.h"
#include "res/version.h"
#include "settings/settings_file.h"
#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"
#include "text/random_text.h"

namespace {

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

// One line on a terminal, rewritten in place: "1234/65536 characters (1%)".
// Written straight to the descriptor so that it never mixes with buffered
// output.
void ShowProgress(uint32_t done, uint32_t total) {
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(uint64_t{done} * 100 / total);
  char line[80];
  int length = std::snprintf(line, sizeof line, "\r%u/%u characters (%u%%)", done, total, percent);
  if (length > 0) [[maybe_unused]]
    ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<size_t>(length));
}

void ClearProgress() {
  static const char kClearLine[] = "\r\033[K";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
}

// The input's identity, so that the export never writes over it.
std::optional<FileIdentity> InputIdentity(const CommandLine& line) {
  FileIdentity identity;
  if (line.random || !IdentifyFile(line.file, identity)) return std::nullopt;
  return identity;
}

// The window cuts a long practice text without a word; on the command line
// the user is told, and the export goes on.
void WarnWhenCut(const CPellatonDoc& doc, const std::string& path, std::ostream& err) {
  const uint64_t taken = doc.TextLength() - 1;  // after the leading space
  if (CountPracticeCharacters(path, taken) <= taken) return;
  err << "sorvane: warning: '" << path << "' was cut: only its first " << taken
      << " practice characters are exported (a practice text holds at most "
      << CPellatonDoc::kMaxTextLength - 1 << " characters, from the first " << CPellatonDoc::kRawBufferSize
      << " bytes of its file)\n";
}

int ExportAudio(const CommandLine& line, std::ostream& out, std::ostream& err) {
  // Start from what the window would start with: the saved speed, tone and
  // random classes over the window's own defaults. This sounder only holds
  // them, so it plays into a recorder and opens no audio device. The file is
  // only read: an export is not a run of the window.
  auto saved = std::make_unique<CMorseSound>(std::make_unique<RecordingWaveOut>());
  CRandomText random(1, 0, 1);
  LoadSettings(*saved, random);

  auto doc = std::make_unique<CPellatonDoc>();  // 320 KiB: not on the stack
  std::string error;
  if (line.random) {
    FillRandomText(*doc, random);
  } else if (!LoadFileInputText(*doc, line.file, error)) {
    err << "sorvane: " << error << '\n';
    return kExitFileError;
  } else {
    WarnWhenCut(*doc, line.file, err);
  }
  ExportRequest request;
  request.format = line.format;
  request.speed = line.speed.value_or(saved->GetSpeed());
  request.tone = line.tone.value_or(saved->GetTone());
  const bool onTerminal = ::isatty(STDERR_FILENO) == 1;
  if (onTerminal) request.progress = &ShowProgress;

  const uint64_t samples = RecordingSamples(*doc, request.speed);
  if (samples > MaxAudioSamples(line.format)) {
    err << "sorvane: cannot write '" << line.output << "': " << TooLongText(samples, line.format) << '\n';
    return kExitFileError;
  }
  ExitOnTerminationSignals();
  OutputFile file;
  const std::optional<FileIdentity> input = InputIdentity(line);
  OutputOptions options;
  options.input = input ? &*input : nullptr;
  options.seeks = AudioFormatSeeks(line.format);
  if (!file.Open(line.output, options)) {
    err << "sorvane: cannot write '" << line.output << "': " << file.FailureText() << '\n';
    return kExitFileError;
  }
  bool written = RenderToFile(*doc, request, samples, file, error);
  if (onTerminal) ClearProgress();
  if (written && !file.Commit()) {
    written = false;
    error = file.FailureText();
  }
  if (!written) {
    // The file's destructor drops what was written.
    err << "sorvane: cannot write '" << line.output << "': " << error << '\n';
    return kExitFileError;
  }
  // The answer key, only once the recording it belongs to exists; beside a
  // recording on standard output it goes to standard error.
  if (line.random) {
    std::ostream& keyStream = line.output == "-" ? err : out;
    keyStream << doc->Text() << '\n' << std::flush;
    if (!keyStream) {
      err << "sorvane: cannot write the answer key of the random text to "
          << (line.output == "-" ? "standard error" : "standard output") << '\n';
      return kExitFileError;
    }
  }
  return 0;
}

}  // namespace

int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      out << UsageText();
      return 0;
    case CommandLine::Action::kVersion:
      out << "Sorvane " << kSorvaneVersion << '\n';
      return 0;
    case CommandLine::Action::kExport:
      return ExportAudio(line, out, err);
    case CommandLine::Action::kUsageError:
      err << "sorvane: " << line.error << "\nTry 'sorvane --help'.\n";
      return kExitUsage;
    case CommandLine::Action::kRunWindow:
      break;
  }
  return kExitUsage;
}
