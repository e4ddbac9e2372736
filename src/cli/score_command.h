// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>

struct CommandLine;
struct CopyScore;
struct LessonRecord;

// --score KEY COPY: reads the key (and the lesson it records) and the copy,
// prints the score on out, plain or as JSON, and appends it to the history
// unless --no-history. Returns the exit status: 0 scored, 1 scored but the
// history could not be written (said on err), 2 a key or copy that cannot be
// read or holds nothing to score (said on err, nothing kept).
int RunScore(const CommandLine& line, std::ostream& out, std::ostream& err);

// The plain report and the JSON one of a score. lesson is null when the key
// does not say it.
std::string ScoreReport(const CopyScore& score, const LessonRecord* lesson);
std::string ScoreJson(const CopyScore& score, const LessonRecord* lesson);
