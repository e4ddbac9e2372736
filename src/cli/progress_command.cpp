// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_command.h"

#include <QGuiApplication>
#include <memory>
#include <ostream>

#include "cli/command_line.h"
#include "learn/progress_chart.h"
#include "learn/score_history.h"
#include "platform/process/exit_status.h"

namespace {

// Fonts and painting need a QGuiApplication; the command line has none.
// Qt keeps references to the arguments for as long as it runs.
std::unique_ptr<QGuiApplication> OffscreenApplication() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  static char program[] = "sorvane";
  static char platformOption[] = "-platform";
  static char offscreen[] = "offscreen";
  static char* arguments[] = {program, platformOption, offscreen, nullptr};
  static int count = 3;
  // Qt's own notes (no XDG_RUNTIME_DIR, ...) are no concern of a learner's;
  // a failure to draw is reported by WriteProgress.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return std::make_unique<QGuiApplication>(count, arguments);
}

}  // namespace

int RunProgress(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const std::string path = ScoreHistory::DefaultPath();
  if (path.empty()) {
    ProgramLine(err) << "--progress: neither XDG_DATA_HOME nor HOME is set: there is no history to read";
    return kExitFailure;
  }
  // Read as a stream: the digest keeps the counts and the last sessions
  // only, whatever the history's length.
  ProgressDigest digest;
  HistoryWarnings warnings;
  std::string error;
  const bool read = ScoreHistory(path).Read([&digest](HistoryEntry&& entry) { digest.Add(std::move(entry)); },
                                            warnings, error);
  for (const std::string& warning : warnings.Lines()) ProgramLine(err) << "warning: " << warning;
  if (!read) {
    ProgramLine(err) << "--progress: " << error;
    return kExitFailure;
  }
  if (line.progress->empty()) {
    out << ProgressSummary(digest) << std::flush;
    return 0;
  }
  const std::unique_ptr<QGuiApplication> application = OffscreenApplication();
  if (!WriteProgress(digest, *line.progress, *ProgressFormatForPath(*line.progress), error)) {
    ProgramLine(err) << "cannot write '" << *line.progress << "': " << error;
    return kExitFailure;
  }
  return 0;
}
