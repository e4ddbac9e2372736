#include "app/cli.h"

#include <memory>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/practice_text.h"
#include "app/wav_export.h"
#include "platform/recording_wave_out.h"
#include "settings/settings_file.h"
#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"
#include "text/random_text.h"

namespace {

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

int ExportWav(const CommandLine& line, std::ostream& out, std::ostream& err) {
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
  }
  uint32_t speed = line.speed.value_or(saved->GetSpeed());
  uint32_t tone = line.tone.value_or(saved->GetTone());
  if (!RenderToWav(*doc, speed, tone, line.wavOutput, error)) {
    err << "sorvane: " << error << '\n';
    return kExitFileError;
  }
  // The answer key, only once the recording it belongs to exists.
  if (line.random) out << doc->Text() << '\n';
  return 0;
}

}  // namespace

int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      out << UsageText();
      return 0;
    case CommandLine::Action::kVersion:
      out << "Sorvane 1.1\n";
      return 0;
    case CommandLine::Action::kExportWav:
      return ExportWav(line, out, err);
    case CommandLine::Action::kUsageError:
      err << "sorvane: " << line.error << "\nTry 'sorvane --help'.\n";
      return kExitUsage;
    case CommandLine::Action::kRunWindow:
      break;
  }
  return kExitUsage;
}
