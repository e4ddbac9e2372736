// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/audio_tags.h"

#include "cli/command_line.h"
#include "text/practice_text.h"

std::string PracticeTitle(const CommandLine& line) {
  // Only the presence of --title counts, so an empty one is used as given; the file name is asked
  // last, once Koch and random practice are ruled out.
  if (line.title) return *line.title;
  if (line.koch) return "Sorvane Koch lesson " + std::to_string(*line.koch);
  if (line.random) return "Sorvane random practice";
  if (line.file == "-") return "Sorvane practice";
  return PracticeFileTitle(line.file);
}

bool WantsTags(const CommandLine& line) {
  return line.title.has_value() || line.chapterMinutes > 0;
}

AudioTags PracticeTags(const std::string& title, size_t chapter, size_t chapters) {
  AudioTags tags;
  tags.artist = "Sorvane";
  tags.title = title;
  // A lone file keeps the plain title and gets neither album nor track number here.
  if (chapters > 1) {
    tags.title += " (" + std::to_string(chapter + 1) + "/" + std::to_string(chapters) + ")";
    tags.album = title;
    tags.trackNumber = std::to_string(chapter + 1);
  }
  return tags;
}
