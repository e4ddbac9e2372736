#pragma once

#include <iosfwd>

struct CommandLine;

// Carries out the command-line actions that need no window: --help,
// --version, --wav and reporting bad usage. The WAV export takes the speed and
// tone the switches do not give from the settings file, and with --random the
// character classes too; it prints the random text on out. It reads the
// settings file but never writes it. Returns the exit status: 0 done, 1 a file
// could not be read or written, 2 bad usage.
int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err);
