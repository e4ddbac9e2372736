#pragma once

#include <iosfwd>

struct CommandLine;

// Carries out the command-line actions that need no window: --help,
// --version, --export/--wav and reporting bad usage. The export takes the
// speed and tone the switches do not give from the settings file, and with
// --random the character classes too; it prints the random text on out (on
// err when the recording itself goes to standard output). It reads the
// settings file but never writes it. While it writes, SIGINT, SIGTERM and
// SIGHUP drop the unfinished file and end the process with 128 + the
// signal; a file-size limit (SIGXFSZ) is a write error. A practice text cut
// to what the window would send is told on err. Returns the exit status: 0
// done, 1 a file could not be read or written (or is too long for its
// format), 2 bad usage.
int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err);
