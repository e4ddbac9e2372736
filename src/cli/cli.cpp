// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/course_command.h"
#include "cli/drill_command.h"
#include "cli/progress_command.h"
#include "cli/progress_line.h"
#include "cli/score_command.h"
#include "export/run_export.h"
#include "platform/files/output_file.h"
#include "platform/process/exit_status.h"
#include "render/speech.h"

namespace {

// True when the recording goes to standard output: "-", or a name of it
// such as /dev/stdout.
bool RecordingOnStandardOutput(const ExportJob& job) {
  return job.output.path == "-" || NamedDescriptor(job.output.path) == STDOUT_FILENO;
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
int PrintGeneratedText(const ExportJob& job, const std::string& text, std::ostream& out, std::ostream& err) {
  if (!job.Generated()) return kExitDone;
  const bool onStandardOutput = RecordingOnStandardOutput(job);
  std::ostream& keyStream = onStandardOutput ? err : out;
  if (!job.key.print && IsTerminal(keyStream)) {
    keyStream << (job.key.path.empty()
                      ? std::string(
                            "The text is not shown, so that the lesson is heard first: --key FILE keeps "
                            "it to score your copy, --print-key shows it here.")
                      : "The text is in the answer key '" + job.key.path +
                            "', not shown here, so that the lesson is heard first (--print-key shows it).")
              << '\n'
              << std::flush;
    return kExitDone;
  }
  keyStream << text << '\n' << std::flush;
  if (!keyStream) {
    err << ProgramMessage(std::string("cannot write the answer key of the random text to ") +
                          (onStandardOutput ? "standard error" : "standard output"));
    return kExitFailure;
  }
  return kExitDone;
}

int ExportAudio(const ExportJob& job, std::ostream& out, std::ostream& err) {
  // Cleared by its destructor on every return below, by every message, and
  // by the signal handler on a stop.
  ProgressLine progress(STDERR_FILENO);
  ExportReport report;
  report.say = [&progress, &err](const std::string& text, bool usage) {
    progress.Clear();
    err << (usage ? UsageMessage(text) : ProgramMessage(text)) << std::flush;
  };
  if (::isatty(STDERR_FILENO) == 1) {
    report.progress = [&progress](uint32_t done, uint32_t total, uint64_t bytes) {
      progress.Update(done, total, bytes);
    };
  }
  const int status = RunExport(job, report);
  progress.Clear();
  return status != kExitDone ? status : PrintGeneratedText(job, report.generatedText, out, err);
}

// The voices --speak takes, one a line, sorted by language as espeak-ng
// sorts them, then the variants.
int ListVoices(std::ostream& out, std::ostream& err) {
  SpeechVoice::Catalogue catalogue;
  std::string error;
  if (SpeechVoice::List(catalogue, error) != SpeechVoice::Result::kOk) {
    err << ProgramMessage("--voices: " + error);
    return kExitFailure;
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
      return ExportAudio(line.job, out, err);
    case CommandLine::Action::kScore:
      return RunScore(line, out, err);
    case CommandLine::Action::kProgress:
      return RunProgress(line, out, err);
    case CommandLine::Action::kDrill:
      return RunDrill(line, STDIN_FILENO, out, err);
    case CommandLine::Action::kCourse:
      return RunCourse(line, out, err);
    case CommandLine::Action::kUsageError:
      err << UsageMessage(line.error);
      return kExitUsage;
    case CommandLine::Action::kRunWindow:
    case CommandLine::Action::kRunLessons:
      break;
  }
  return kExitUsage;
}
