// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Spoken answers through the espeak-ng library. espeak-ng keeps one state
// for the whole process: there is one voice at a time, and only one thread
// may speak. Its data (Debian's espeak-ng-data) must be installed.
class SpeechVoice {
 public:
  static constexpr const char* kDefaultVoice = "en";
  // The peak of every spoken word in 16-bit units: speech has a far higher
  // crest factor than a sine, so it peaks near full scale to sound about as
  // loud as the tone, whose peak is half of it.
  static constexpr float kPeak = 0.9f * 32767.0f;

  enum class Result { kOk, kNoData, kNoVoice };

  // Starts espeak-ng (once per process) and chooses voice, a name or
  // language such as "en", "en-us" or "de". kNoData when espeak-ng cannot
  // find its data, kNoVoice when it has no such voice; error says which.
  static Result Open(const std::string& voice, std::string& error);

  // The characters of word spoken one by one ("K M R", not "kmr"), '<' and
  // '>' left out, as samples at 44,100 per second with the silence before
  // and after trimmed and the peak at kPeak. Empty when nothing could be
  // spoken. Open must have succeeded.
  static std::vector<float> Speak(std::string_view word);
  // How many samples Speak(word) gives, without resampling them.
  static uint64_t SpokenLength(std::string_view word);

  // The text of word as spoken: "KMR" for "kmr", without '<' and '>'.
  static std::string SpokenText(std::string_view word);
};

// Changes the rate of samples from one rate to another with a windowed-sinc
// interpolator, which keeps speech clear without the images a linear one
// would add. Rates in samples per second.
std::vector<float> Resample(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate);
// How many samples Resample makes of samples samples.
uint64_t ResampledLength(uint64_t samples, uint32_t fromRate, uint32_t toRate);
