// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/random_text.h"

#include <cstdlib>
#include <ctime>

namespace {

constexpr int kLetterCount = 26;
constexpr int kDigitCount = 10;

// Seconds since local midnight, 0 to 86,399 (86,400 at a leap second).
unsigned SecondsOfTheDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<unsigned>(local.tm_sec + 60 * local.tm_min + 3600 * local.tm_hour);
}

}  // namespace

CRandomText::CRandomText(int alphabet, int numbers, int spaces) {
  SetFlags(alphabet, numbers, spaces);
  m_lastChar = ' ';
  std::srand(SecondsOfTheDay());
}

void CRandomText::Configure(int alphabet, int numbers, int spaces) {
  SetFlags(alphabet, numbers, spaces);
}

void CRandomText::SetFlags(int alphabet, int numbers, int spaces) {
  // With neither class chosen the draw range would be empty.
  m_alphabet = (alphabet != 0 || numbers == 0) ? 1 : 0;
  m_numbers = numbers != 0 ? 1 : 0;
  m_spaces = spaces != 0 ? 1 : 0;
}

void CRandomText::GetConfig(int* alphabet, int* numbers, int* spaces) const {
  if (alphabet != nullptr) *alphabet = m_alphabet;
  if (numbers != nullptr) *numbers = m_numbers;
  if (spaces != nullptr) *spaces = m_spaces;
}

char CRandomText::NextRandomChar() {
  int range = 0;
  if (m_alphabet != 0) range += kLetterCount;
  if (m_numbers != 0) range += kDigitCount;
  // One extra slot per seven gives a space: 26 -> 29, 10 -> 11, 36 -> 41.
  // Right after a space the range stays narrow, so spaces never double.
  if (m_spaces != 0 && m_lastChar != ' ') range = range * 8 / 7;

  const int slot = Draw(range);
  // Consecutive slots: the letters when on, then the digits when on; the
  // slots that widening added give a space.
  char ch = ' ';
  int firstDigitSlot = 0;
  if (m_alphabet != 0) {
    if (slot < kLetterCount) ch = static_cast<char>('A' + slot);
    firstDigitSlot = kLetterCount;
  }
  if (m_numbers != 0 && slot >= firstDigitSlot && slot < firstDigitSlot + kDigitCount) {
    ch = static_cast<char>('0' + (slot - firstDigitSlot));
  }
  m_lastChar = ch;
  return ch;
}

int CRandomText::Draw(int range) {
  return std::rand() % range;
}

void CRandomText::Seed(unsigned seed) {
  std::srand(seed);
}
