// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/keying_table.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 26> kLetters = {
    ".-", "-...", "-.-.", "-..",  ".",   "..-.", "--.", "....", "..",   ".---", "-.-",  ".-..", "--",
    "-.", "---",  ".--.", "--.-", ".-.", "...",  "-",   "..-",  "...-", ".--",  "-..-", "-.--", "--.."};

constexpr std::array<std::string_view, 10> kDigits = {"-----", ".----", "..---", "...--", "....-",
                                                      ".....", "-....", "--...", "---..", "----."};

}  // namespace

std::string_view MorsePattern(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  if (ch >= 'A' && ch <= 'Z') return kLetters[static_cast<size_t>(ch - 'A')];
  if (ch >= '0' && ch <= '9') return kDigits[static_cast<size_t>(ch - '0')];
  switch (ch) {
    case '.':
      return ".-.-.-";
    case ',':
      return "--..--";
    case '?':
      return "..--..";
    case '\'':
      return ".----.";
    default:
      return {};
  }
}

unsigned MorseUnits(std::string_view pattern, bool longLetterGap) {
  unsigned units = 0;
  for (char element : pattern) units += element == '-' ? 3 : 1;
  units += static_cast<unsigned>(pattern.size()) - 1;  // the gaps between elements
  return units + (longLetterGap ? 3 : 1);
}
