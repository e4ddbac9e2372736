// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "platform/files/audio_file.h"

// The tags of file chapter (from 0) of chapters: artist "Sorvane" and the
// title; chapters add "(2/5)" to the title, the title as the album and the
// track number.
AudioTags PracticeTags(const std::string& title, size_t chapter, size_t chapters);
