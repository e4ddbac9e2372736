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

// Replaces the practice text with count characters of Koch lesson lesson
// (kFirstKochLesson to kLastKochLesson), spaces included: groups of
// kKochGroupLength characters drawn by chance from the lesson's characters,
// each one equally likely, a space after each group. As much of it as the
// text holds. Draws from CRandomText's generator, so its seed decides the
// text.
void FillKochText(CPellatonDoc& doc, uint32_t lesson, uint32_t count);
