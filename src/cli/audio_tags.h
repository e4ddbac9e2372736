// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "platform/audio_file.h"

struct CommandLine;

// The title of an export: --title, else the practice text file's name
// without its extension, else "Sorvane Koch lesson N" or "Sorvane random
// practice" (or "Sorvane practice" for standard input).
std::string PracticeTitle(const CommandLine& line);

// True when the export's files carry tags: with --title or --chapter. Without
// them a file stays as the classic export writes it.
bool WantsTags(const CommandLine& line);

// The tags of file chapter (from 0) of chapters: artist "Sorvane" and the
// title; chapters add "(2/5)" to the title, the title as the album and the
// track number.
AudioTags PracticeTags(const std::string& title, size_t chapter, size_t chapters);
