// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "render/audio_export.h"

class CPellatonDoc;
class CRandomText;
struct ExportJob;
struct PracticeTiming;

// How long the recording of a practice text lasts as the export renders it,
// measured while the text is made: the lead-in, each character keyed at the
// timing by the sounder's own keying, and with --speak each word's pause and
// spoken answer at the length the export gives it. The lead-ins that start
// chapters after the first are not counted: --minutes is the practice,
// however it is cut into files.
class PracticeMeter {
 public:
  PracticeMeter(const ExportJob& job, const PracticeTiming& timing);
  void Add(char ch);
  void Add(std::string_view keyed);
  // The samples of the recording if the text ended here.
  uint64_t Samples() const;
  // How many characters were added.
  size_t Characters() const { return m_morse.Characters(); }

 private:
  uint64_t Spoken(const std::string& word) const;

  RecordingLength m_morse;
  bool m_speak = false;
  uint64_t m_pauseSamples = 0;
  uint64_t m_spokenSamples = 0;  // of the words ended so far
  std::string m_word;            // the word being added
};

// --minutes M in samples of the recording.
uint64_t MinutesSamples(double minutes);

// The warning that the recording of doc's text with line's options and
// timing passes --minutes by more than a group, word or line may: it holds
// only one of them (or one word repeated, or one over of a contact), which
// is longer on its own, its lead-in included. Says the real length; empty
// when the recording keeps to the minutes, or no minutes were asked for.
std::string MinutesOverrunWarning(const ExportJob& job, const PracticeTiming& timing,
                                  const CPellatonDoc& doc);

// Replaces doc's text with the random or Koch practice line asks for, drawn
// after line's seed when it gives one. Groups are --groups characters long,
// else Koch's 5 or random practice's own (a space drawn by chance ends
// them). There are --count characters, spaces included (1,000 by default),
// or with --minutes as many groups as it takes for the recording at timing
// (its lead-in and spoken answers included: PracticeMeter) to last that long: the last group is whole, and
// with it the recording passes the minutes by less than one group. Random
// practice draws from random's classes. Returns why the text cannot be made
// (the minutes need more characters than a practice text holds), or "".
std::string FillGeneratedText(const ExportJob& job, CRandomText& random, const PracticeTiming& timing,
                              CPellatonDoc& doc);

// Sends each word of doc's text --repeat times in a row, a space between
// them; the line ends and gaps between words stay as they were. With
// --minutes the text is then cut after the first word, repeated, at which
// the recording at timing lasts that long (PracticeMeter). Returns why the text cannot be
// made (it would pass the characters a practice text holds), or "".
std::string RepeatWords(const ExportJob& job, const PracticeTiming& timing, CPellatonDoc& doc);
