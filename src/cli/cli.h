// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

struct CommandLine;

// Carries out the command-line actions that need no window: --help,
// --version, --export/--wav and reporting bad usage. The export reads its
// text from the file or, for "-", from standard input, and says on err when
// that text is empty or cut to what the window would send; it takes the
// speed and tone the options do not give from the settings file (a saved
// tone as it is), and with --random the character classes too; it prints the
// random text on out (on err when the recording itself goes to standard
// output). It reads the settings file but never writes it. On a terminal it
// shows its progress on standard error. While it writes, SIGINT, SIGTERM,
// SIGHUP and SIGPIPE drop the unfinished file, wipe the progress line and end
// the process with 128 + the signal; a file-size limit (SIGXFSZ) is a write
// error. Returns the exit status: 0 done, 1 a file could not be read or
// written (or is too long for its format), 2 bad usage.
int RunCommandLineTool(const CommandLine& line, std::ostream& out, std::ostream& err);
