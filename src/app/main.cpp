#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/command_line.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(arguments);
  if (line.action == CommandLine::Action::kRunWindow) {
    // The practice window arrives with the main frame; until then, explain.
    std::cout << UsageText();
    return 0;
  }
  return RunCommandLineTool(line, std::cout, std::cerr);
}
