#include "app/cli.h"

#include <memory>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/wav_export.h"
#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"

namespace {

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

constexpr uint32_t kExportDefaultSpeed = 7;

int ExportWav(const CommandLine& line, std::ostream& err) {
  auto doc = std::make_unique<CPellatonDoc>();  // 192 KiB: not on the stack
  std::string error;
  if (!LoadFileInputText(*doc, line.file, error)) {
    err << "sorvane: " << error << '\n';
    return kExitFileError;
  }
  uint32_t speed = line.speed.value_or(kExportDefaultSpeed);
  uint32_t tone = line.tone.value_or(CMorseSound::kDefaultTone);
  if (!RenderToWav(*doc, speed, tone, line.wavOutput, error)) {
    err << "sorvane: " << error << '\n';
    return kExitFileError;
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
      out << "Sorvane 1.1\n";
      return 0;
    case CommandLine::Action::kExportWav:
      return ExportWav(line, err);
    case CommandLine::Action::kUsageError:
      err << "sorvane: " << line.error << "\nTry 'sorvane --help'.\n";
      return kExitUsage;
    case CommandLine::Action::kRunWindow:
      break;
  }
  return kExitUsage;
}
