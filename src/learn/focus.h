// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "learn/score_history.h"

// Practice that leans on some characters: how often each character of a
// lesson is drawn.
//   newest  the lesson's last character weighs twice any other;
//   weak    each character weighs its error rate in the last
//           kFocusSessions copy scores and the last kFocusSessions drills of
//           the history, at least kFocusFloor so that none vanishes; a
//           character the history has not seen weighs as the weakest that it
//           has (all alike with no history);
//   CHARS   the characters named weigh twice any other.
// In the error rate a copied character counts once and so does a drill
// answer, wrong answers as errors and right ones that were slow (a median
// reaction over kSlowDrillFactor times the drill's own median, where the
// history keeps reaction times) as half an error; but all the drills
// together weigh at most kDrillShare of the characters copied, each answer
// scaled down to fit, so that a drill (short, and taken when a character is
// new) never outweighs the lessons. With no copy scores the drills count in
// full. Sending practice is not weighed.
inline constexpr size_t kFocusSessions = 10;
inline constexpr double kFocusFloor = 0.05;
inline constexpr double kDrillShare = 0.5;
inline constexpr double kSlowDrillFactor = 1.5;

// The weight of each of characters, in its order: whole numbers, each at
// least 1, so that a draw is one call of the practice's generator.
std::vector<uint32_t> FocusWeights(std::string_view characters, const std::string& focus,
                                   const std::vector<HistoryEntry>& history);

// One of characters drawn by weights, from CRandomText's generator, so that
// --seed gives the same text.
char DrawWeighted(std::string_view characters, const std::vector<uint32_t>& weights);

// Why focus does not fit characters ("--focus names 'X', which ... does not
// hold"), or "" when it does. lessonName says what characters is ("Koch
// lesson 5").
std::string FocusError(std::string_view characters, const std::string& focus, const std::string& lessonName);
