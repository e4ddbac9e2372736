// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_job.h"

// What the command line asks for. The window takes at most one file name,
// which it opens as the practice text, and Qt's own options; --export and
// --wav render an audio file instead of starting the window.
struct CommandLine {
  enum class Action {
    kRunWindow,
    kHelp,
    kVersion,
    kVoices,
    kExport,
    kUsageError,
    kScore,
    kProgress,
    kDrill,
    kCourse,
    kRunLessons
  };

  Action action = Action::kRunWindow;
  // An export: --export or --wav with their options. The window's launch
  // keeps its practice text file in job.source.file; a drill takes its
  // lesson, speed, tone, count, seed and focus from here.
  ExportJob job;
  // Qt's own options with their values, as separate arguments in the order
  // given ("-platform", "xcb", "-reverse"), for the window's QApplication.
  std::vector<std::string> qtArguments;
  // The learner's side: --score KEY COPY scores a copy against its answer
  // key and keeps it in the history; --progress draws the history into a
  // file (.svg, .png or .html) or, with no file, sums it up on the terminal.
  std::string scoreKey;
  std::string scoreCopy;                // "-" is standard input
  std::optional<std::string> progress;  // the file, "" for the terminal
  bool json = false;                    // --score prints JSON
  bool noHistory = false;               // --score keeps nothing
  bool drill = false;                   // --drill: a recognition drill of --koch's characters
  bool lessons = false;                 // --lessons: the lesson window
  // --course FILE builds a whole course into --out (default: the course
  // file's folder), --jobs files at a time (0: one per core), its playlists
  // and feed starting at lesson --start (1: the first).
  std::string course;
  std::string courseOut;
  uint32_t jobs = 0;
  uint32_t startLesson = 1;
  std::string error;  // why the usage is wrong, for kUsageError
  // The usage error is one of a window launch (a desktop starts the program
  // with file names and no terminal to show the error on).
  bool windowLaunch = false;
};

// Parses the arguments after the program name the GNU way: "--name=value"
// and "--name value" alike, -h for --help, "--" ends the options, "-" is an
// operand. --wav always writes WAV; --export takes the format from --format
// or else from the output's extension. Never throws.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The long names of an export's options, in the order of --help.
std::vector<std::string_view> ExportOptionNames();

// The entries of the manual page's OPTIONS section, in roff, from the same
// tables as the parser and --help.
std::string ManualOptionsText();

// The text printed by --help, built from the same table as the parser.
std::string UsageText();

// The text printed by --version: name and release version, copyright,
// licence and the absence of warranty.
std::string VersionText();
