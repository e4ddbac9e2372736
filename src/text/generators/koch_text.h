// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

class CPellatonDoc;

// The order in which the Koch method teaches the characters: lesson N
// practises the first N of them. All 40 characters the sounder keys, the
// apostrophe last.
inline constexpr std::string_view kKochOrder = "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'";
inline constexpr uint32_t kFirstKochLesson = 2;
inline constexpr uint32_t kLastKochLesson = static_cast<uint32_t>(kKochOrder.size());

// How many characters a group of Koch practice holds; single spaces part the
// groups.
inline constexpr uint32_t kKochGroupLength = 5;

// One character of Koch lesson lesson (kFirstKochLesson to
// kLastKochLesson) drawn by chance, each of the lesson's equally likely, from
// CRandomText's generator, so that its seed decides the text.
char DrawKochChar(uint32_t lesson);

// Replaces the practice text with count characters of Koch lesson lesson,
// spaces included: groups of groupLength characters drawn with DrawKochChar,
// a space after each group. As much of it as the text holds.
void FillKochText(CPellatonDoc& doc, uint32_t lesson, uint32_t count,
                  uint32_t groupLength = kKochGroupLength);
