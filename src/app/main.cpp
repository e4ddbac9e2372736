#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/command_line.h"
#include "app/sorvane_app.h"
#include "platform/quit_signals.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(arguments);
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
