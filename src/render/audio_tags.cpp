// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/audio_tags.h"

AudioTags PracticeTags(const std::string& title, size_t chapter, size_t chapters) {
  AudioTags tags;
  tags.artist = "Sorvane";
  tags.title = title;
  if (chapters > 1) {
    tags.title += " (" + std::to_string(chapter + 1) + "/" + std::to_string(chapters) + ")";
    tags.album = title;
    tags.trackNumber = std::to_string(chapter + 1);
  }
  return tags;
}
