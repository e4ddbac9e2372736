// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

struct CommandLine;

// --course FILE [--out DIR] [--jobs N] [--start LESSON]: reads and checks
// the course file (an error names its file, line and key, and nothing is
// written), then builds the course into DIR (default: the course file's
// folder) with N renderers (default: one per core). Returns the exit
// status: 0 built, 1 a file could not be read or written, 2 a course file
// or option that is wrong, 128 + N stopped by signal N.
int RunCourse(const CommandLine& line, std::ostream& out, std::ostream& err);
