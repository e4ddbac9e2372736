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

  // One voice espeak-ng has: the languages it speaks (the first is its
  // own), its identifier ("gmw/en") and its name ("English (Great Britain)").
  struct Voice {
    std::vector<std::string> languages;
    std::string identifier;
    std::string name;
  };
  struct Catalogue {
    std::vector<Voice> voices;
    std::vector<std::string> variants;  // "m3", "f1", "Alex": what may follow '+'
  };

  // Starts espeak-ng (once per process) and lists its voices and variants.
  static Result List(Catalogue& catalogue, std::string& error);

  // True when voice names one of catalogue's voices by a language it speaks,
  // its identifier or its name, optionally followed by '+' and a variant
  // ("en", "en-us+f3", "gmw/en", "English (Great Britain)"). Anything else,
  // a path above all, never reaches espeak-ng, which reads voices as files.
  static bool Names(const Catalogue& catalogue, std::string_view voice);

  // Starts espeak-ng (once per process) and chooses voice, as Names takes
  // it. kNoData when espeak-ng cannot find its data, kNoVoice when it has no
  // such voice; error says which.
  static Result Open(const std::string& voice, std::string& error);

  // The characters of word spoken one by one ("K M R", not "kmr"), '<' and
  // '>' left out, as samples at 44,100 per second with the silence before
  // and after trimmed and the peak at kPeak. Empty when nothing could be
  // spoken. Open must have succeeded.
  static std::vector<float> Speak(std::string_view word);
  // How many samples Speak(word) gives, without resampling them: measured
  // the first time the voice chosen last speaks the word, and the same for
  // it from then on (a later Speak may come out a few samples apart, which
  // the export pads or cuts to this length).
  static uint64_t SpokenLength(std::string_view word);

  // The text of word as spoken: "KMR" for "kmr", without '<' and '>', a
  // prosign as its letters.
  static std::string SpokenText(std::string_view word);
};
