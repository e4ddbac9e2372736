// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// What a shell command prints on standard output; empty when it cannot run.
inline std::string ShellOutput(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, got);
  return text;
}

// True when name is a command on PATH.
inline bool HasTool(const char* name) {
  return !ShellOutput(std::string("command -v ") + name + " 2>/dev/null").empty();
}
