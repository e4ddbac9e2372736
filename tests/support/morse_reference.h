// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An independent model of the keyed stream, written from the Morse rules
// rather than from the sounder's code, to check the sounder and the export.
namespace morse_reference {

inline const std::map<char, std::string>& Patterns() {
  static const std::map<char, std::string> patterns = {
      {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},    {'E', "."},     {'F', "..-."},
      {'G', "--."},    {'H', "...."},   {'I', ".."},     {'J', ".---"},   {'K', "-.-"},   {'L', ".-.."},
      {'M', "--"},     {'N', "-."},     {'O', "---"},    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},
      {'S', "..."},    {'T', "-"},      {'U', "..-"},    {'V', "...-"},   {'W', ".--"},   {'X', "-..-"},
      {'Y', "-.--"},   {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
      {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."}, {'9', "----."},
      {'.', ".-.-.-"}, {',', "--..--"}, {'?', "..--.."}, {'\'', ".----."}};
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

}  // namespace morse_reference
