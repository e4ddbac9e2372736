#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/command_line.h"
#include "app/sorvane_app.h"
#include "platform/quit_signals.h"
#include "res/command_ids.h"
#include "res/strings.h"

namespace {

bool HasWindowSystem() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// A launch from a desktop has no terminal for the usage line: the message
// shows in a box as well, in Japanese like the window; standard error keeps
// the English line of the command-line tool.
int ReportWindowLaunchError(int argc, char* argv[], const CommandLine& line) {
  const int status = RunCommandLineTool(line, std::cout, std::cerr);
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(LoadResString(res::kStringAppName));
  ShowWindowLaunchError();
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(arguments);
  if (line.action == CommandLine::Action::kUsageError && line.windowLaunch && HasWindowSystem()) {
    return ReportWindowLaunchError(argc, argv, line);
  }
  if (line.action != CommandLine::Action::kRunWindow) {
    return RunCommandLineTool(line, std::cout, std::cerr);
  }
  QApplication qapp(argc, argv);
  QuitOnTerminationSignals();
  int status = 1;
  {
    CSorvaneApp app;
    if (app.InitInstance(line.file)) status = QApplication::exec();
  }  // the frame goes here and saves the settings
  return status;
}
