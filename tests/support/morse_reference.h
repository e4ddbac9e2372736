// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An independent model of the keyed stream, written from the Morse rules
// rather than from the sounder's code, to check the sounder and the export.
namespace morse_reference {

// The letters, the digits and the punctuation of exports, the ITU's and
// & (AS); the window sends only the letters, the digits and . , ? '.
inline const std::map<char, std::string>& Patterns() {
  static const std::map<char, std::string> patterns = {
      {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},     {'E', "."},      {'F', "..-."},
      {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},    {'K', "-.-"},    {'L', ".-.."},
      {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},    {'Q', "--.-"},   {'R', ".-."},
      {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},    {'W', ".--"},    {'X', "-..-"},
      {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},   {'2', "..---"},  {'3', "...--"},
      {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},   {'8', "---.."},  {'9', "----."},
      {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'\'', ".----."}, {'/', "-..-."},  {'=', "-...-"},
      {'+', ".-.-."},  {'-', "-....-"}, {'(', "-.--."},  {')', "-.--.-"},  {':', "---..."}, {'"', ".-..-."},
      {'@', ".--.-."}, {';', "-.-.-."}, {'!', "-.-.--"}, {'&', ".-..."}};
  return patterns;
}

inline void AppendMark(std::vector<uint8_t>& out, uint32_t samples, uint32_t tone) {
  for (uint32_t i = 0; i < samples; ++i) {
    // The sounder's contract: this product order, in double precision,
    // truncated toward zero.
    double y = 63.0 * std::sin(((tone * 6.28318530718) / 44100.0) * i);
    out.push_back(static_cast<uint8_t>(128 + static_cast<int>(std::trunc(y))));
  }
}

inline void AppendSilence(std::vector<uint8_t>& out, uint32_t samples) {
  out.insert(out.end(), samples, 128);
}

// The samples of text sent character after character, without the gaps
// that the polling timer adds between buffers.
inline std::vector<uint8_t> Stream(const std::string& text, uint32_t speed, uint32_t tone) {
  const uint32_t unit = 44100 / speed;
  bool longGap = true;
  std::vector<uint8_t> out;
  for (char ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch == '<' || ch == '>') {
      longGap = ch == '>';
    } else if (ch == ' ' || ch == '\r') {
      if (longGap) AppendSilence(out, 7 * unit);
    } else if (auto found = Patterns().find(ch); found != Patterns().end()) {
      for (size_t i = 0; i < found->second.size(); ++i) {
        if (i > 0) AppendSilence(out, unit);
        AppendMark(out, found->second[i] == '-' ? 3 * unit : unit, tone);
      }
      AppendSilence(out, longGap ? 3 * unit : unit);
    }
  }
  return out;
}

// What an export writes: its lead-in of silence (a second unless told),
// then stream.
inline std::vector<uint8_t> LeadIn(std::vector<uint8_t> stream, double seconds = 1) {
  stream.insert(stream.begin(), static_cast<size_t>(std::llround(seconds * 44100)), 128);
  return stream;
}

// How a practice file is timed: the characters at speed, the gaps after
// characters and words at spacing (0: at speed), and every rampSamples of
// audio one unit per second more for both, up to rampTo, taken where a word
// starts.
struct Timing {
  uint32_t speed = 20;
  uint32_t spacing = 0;
  uint64_t rampSamples = 0;
  uint32_t rampTo = 0;
};

// The samples of text with timing; wordSpeeds, when given, gets the
// character speed of each word in turn.
inline std::vector<uint8_t> TimedStream(const std::string& text, const Timing& timing, uint32_t tone,
                                        std::vector<uint32_t>* wordSpeeds = nullptr) {
  uint32_t speed = timing.speed;
  uint32_t spacing = timing.spacing != 0 ? timing.spacing : timing.speed;
  bool longGap = true;
  bool wordStarts = true;
  std::vector<uint8_t> out;
  for (char ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    const auto found = Patterns().find(ch);
    if (ch == '<' || ch == '>') {
      longGap = ch == '>';
    } else if (ch == ' ' || ch == '\r') {
      wordStarts = true;
      if (longGap) AppendSilence(out, 7 * (44100 / spacing));
    } else if (found != Patterns().end()) {
      if (wordStarts && timing.rampSamples > 0) {
        uint64_t steps = out.size() / timing.rampSamples;
        speed = static_cast<uint32_t>(std::min<uint64_t>(timing.speed + steps, timing.rampTo));
        spacing = (timing.spacing != 0 ? timing.spacing : timing.speed) + (speed - timing.speed);
      }
      if (wordStarts && wordSpeeds != nullptr) wordSpeeds->push_back(speed);
      wordStarts = false;
      const uint32_t unit = 44100 / speed;
      for (size_t i = 0; i < found->second.size(); ++i) {
        if (i > 0) AppendSilence(out, unit);
        AppendMark(out, found->second[i] == '-' ? 3 * unit : unit, tone);
      }
      AppendSilence(out, (longGap ? 3 : 1) * (44100 / spacing));
    }
  }
  return out;
}

}  // namespace morse_reference
