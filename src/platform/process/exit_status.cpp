// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/exit_status.h"

std::string ProgramMessage(std::string_view text) {
  std::string line = "sorvane: ";
  line += text;
  line += '\n';
  return line;
}

std::string UsageMessage(std::string_view text) {
  // ProgramMessage has already ended its line, so "bad value" gives "sorvane: bad value" and the
  // hint below it.
  return ProgramMessage(text) + "Try 'sorvane --help'.\n";
}
