// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The international Morse patterns the sounder keys: '.' a dot of one unit,
// '-' a dash of three units. Small letters are keyed as the capitals.
// Returns an empty view for a character that has no pattern.
std::string_view MorsePattern(char ch);

// How many units a keyed character lasts, the silence after it included:
// 3 units of silence when the letter gap is long, 1 when it is short.
unsigned MorseUnits(std::string_view pattern, bool longLetterGap);
