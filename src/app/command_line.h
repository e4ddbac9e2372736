#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the command line asks for. The window takes at most one file name,
// which it opens as the practice text; the switches render a WAV file instead
// of starting the window.
struct CommandLine {
  enum class Action { kRunWindow, kHelp, kVersion, kExportWav, kUsageError };

  Action action = Action::kRunWindow;
  std::string file;  // the practice text file, empty when none
  std::string wavOutput;
  std::optional<uint32_t> speed;  // units per second, 3 to 255
  std::optional<uint32_t> tone;   // hertz, 1 to 65535
  bool random = false;
  std::string error;  // why the usage is wrong, for kUsageError
};

// Parses the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text printed by --help.
std::string UsageText();
