// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Produces the characters of random practice: capital letters A to Z, digits
// 0 to 9 or both, broken into groups by single spaces when spaces are on.
// It remembers the character it produced last, which decides whether a space
// may come next: two spaces never follow each other, and the first character
// after construction is never a space.
//
// The flags are 32-bit booleans handed in and out as 0 or 1 (any nonzero
// argument counts as 1). The alphabet flag is forced on whenever alphabet and
// numbers would both be off, so there is always something to draw.
//
// The draws come from the standard library's process-wide rand(), seeded by
// the constructor (or by Seed, for a text that can be made again); this class
// must be its only user, and other practice made by chance draws through it. Not thread-safe: used
// on the user-interface thread only.
class CRandomText {
 public:
  // Sets the flags, makes the last character a space and seeds rand() with
  // the local time of day in seconds since midnight.
  CRandomText(int alphabet, int numbers, int spaces);

  // Changes the flags only: the last character and the sequence of rand()
  // carry on.
  void Configure(int alphabet, int numbers, int spaces);
  // Hands out the three flags, each 0 or 1. Any pointer may be null.
  void GetConfig(int* alphabet, int* numbers, int* spaces) const;

  // The next character: 'A' to 'Z', '0' to '9' or ' '. Cannot fail.
  char NextRandomChar();

  // One draw of the same generator, from 0 to range - 1 (range at least 1),
  // for other practice made by chance: rand() modulo range, as the draw of
  // NextRandomChar.
  static int Draw(int range);
  // Seeds the generator with seed in place of the time of day: the same seed
  // then gives the same draws.
  static void Seed(unsigned seed);

 private:
  void SetFlags(int alphabet, int numbers, int spaces);

  char m_lastChar = ' ';
  int m_alphabet = 1;
  int m_numbers = 0;
  int m_spaces = 0;
};
