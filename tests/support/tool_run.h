// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "support/export_run.h"

// Runs the command-line tool in this process on arguments (those after the
// program name), with what it prints caught in out and err; returns its exit
// status.
inline int RunTool(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  std::ostringstream outStream;
  std::ostringstream errStream;
  const int status = RunCommandLineTool(ParseCommandLine(arguments), outStream, errStream);
  out = outStream.str();
  err = errStream.str();
  return status;
}
