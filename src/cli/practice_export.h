// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class CPellatonDoc;
struct CommandLine;
struct ExportRequest;
struct FileIdentity;

// True when line asks for more than the classic 8-bit WAV recording: soft
// edges, noise, spoken answers, chapters, a title, or a format of 16-bit
// samples, whose tone is rendered from the sine.
bool WantsPracticeFiles(const CommandLine& line);

// The marks' raised-cosine edges in milliseconds: --edges, else 5, which
// keeps the clicks of hard keying out of every file but the 8-bit WAV, and 0
// there: the window's waveform, byte for byte.
double EdgeMilliseconds(const CommandLine& line);

// Renders doc's text with what line adds to the classic recording into OUT,
// or into OUT-01.ext, OUT-02.ext, ... with --chapter. A measuring run works
// out every file's length before anything is opened; a file too long for its
// format is refused then. Each chapter is put in place once complete. input
// is the practice text's file, never written. Puts in message what to tell
// the user (empty when all went well) and returns the exit status: 0 done, 1 a file could not be written (or
// espeak-ng's data is missing), 2 espeak-ng has no such voice.
int ExportPracticeFiles(const CommandLine& line, CPellatonDoc& doc, const ExportRequest& request,
                        const FileIdentity* input, std::string& message);
