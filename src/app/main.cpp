// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/sorvane_app.h"
#include "cli/cli.h"
#include "cli/command_line.h"
#include "lessons/run_lessons.h"
#include "platform/process/display_check.h"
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

// The arguments the window's QApplication gets: the program's name and Qt's
// own options. Qt keeps references to them for as long as it runs.
class QtArguments {
 public:
  QtArguments(const char* program, const std::vector<std::string>& options)
      : m_storage(options.begin(), options.end()) {
    m_storage.insert(m_storage.begin(), program);
    for (std::string& argument : m_storage) m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    m_count = static_cast<int>(m_storage.size());
  }
  int& Count() { return m_count; }
  char** Values() { return m_pointers.data(); }

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_pointers;
  int m_count = 0;
};

// A launch from a desktop has no terminal for the usage line: the message
// shows in a box as well, in Japanese like the window; standard error keeps
// the English line of the command-line tool.
int ReportWindowLaunchError(QtArguments& qtArguments, const CommandLine& line) {
  const int status = RunCommandLineTool(line, std::cout, std::cerr);
  std::optional<DisplayCheck> check(std::in_place);
  QApplication qapp(qtArguments.Count(), qtArguments.Values());
  check.reset();
  QApplication::setApplicationName(LoadResString(res::kStringAppName));
  ShowWindowLaunchError();
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(arguments);
  QtArguments qtArguments(argc > 0 ? argv[0] : "sorvane", line.qtArguments);
  if (line.action == CommandLine::Action::kUsageError && line.windowLaunch && HasWindowSystem()) {
    return ReportWindowLaunchError(qtArguments, line);
  }
  const bool lessons = line.action == CommandLine::Action::kRunLessons;
  if (line.action != CommandLine::Action::kRunWindow && !lessons) {
    return RunCommandLineTool(line, std::cout, std::cerr);
  }
  std::optional<DisplayCheck> check(std::in_place);
  QApplication qapp(qtArguments.Count(), qtArguments.Values());
  check.reset();
  return lessons ? RunLessonWindow() : RunSorvaneWindow(line.job.source.file);
}
