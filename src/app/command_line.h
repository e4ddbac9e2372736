#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_file.h"

// What the command line asks for. The window takes at most one file name,
// which it opens as the practice text; --export and --wav render an audio
// file instead of starting the window.
struct CommandLine {
  enum class Action { kRunWindow, kHelp, kVersion, kExport, kUsageError };

  Action action = Action::kRunWindow;
  std::string file;    // the practice text file, empty when none
  std::string output;  // the audio file to write; "-" is standard output
  AudioFormat format = AudioFormat::kWav;
  std::optional<uint32_t> speed;  // units per second, 3 to 255
  std::optional<uint32_t> tone;   // hertz, 1 to 65535
  bool random = false;
  std::string error;  // why the usage is wrong, for kUsageError
  // The usage error is one of a window launch (a desktop starts the program
  // with file names and no terminal to show the error on).
  bool windowLaunch = false;
};

// Parses the arguments after the program name. --wav always writes WAV;
// --export takes the format from the output's extension.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text printed by --help.
std::string UsageText();
