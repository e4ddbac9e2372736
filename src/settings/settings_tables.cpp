// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_tables.h"

// Ultra-high speed, high speed, then the first, second and third grade, and
// the introductory speed.
const char* const kSpeedLabels[kSpeedCount] = {"超高速", "高速", "一級", "二級", "三級", "入門"};
const uint32_t kSpeedValues[kSpeedCount] = {30, 20, 15, 10, 7, 5};

// 100 Hz steps up to 1000, then one step of 500.
const char* const kToneLabels[kToneCount] = {"500", "600", "700", "800", "900", "1000", "1500"};
const uint32_t kToneValues[kToneCount] = {500, 600, 700, 800, 900, 1000, 1500};
