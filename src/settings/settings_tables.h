// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The speeds and tones the settings dialog offers, each a pair of parallel
// constant arrays: label i belongs to value i, and the index of the line
// selected in the dialog is the index of the value. Labels are UTF-8. The
// tables limit only what the dialog offers; the sounder and the settings file
// take any value.

// Fastest first, in Morse units per second. Each divides 44,100, so every
// unit is a whole number of samples.
inline constexpr size_t kSpeedCount = 6;
extern const char* const kSpeedLabels[kSpeedCount];
extern const uint32_t kSpeedValues[kSpeedCount];

// Lowest first, in hertz; the labels are the values in decimal.
inline constexpr size_t kToneCount = 7;
extern const char* const kToneLabels[kToneCount];
extern const uint32_t kToneValues[kToneCount];
