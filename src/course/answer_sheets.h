// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// One file's sheet: the lesson, its speed, the audio it goes with and its
// plain key.
struct AnswerSheet {
  std::string lesson;  // "Koch lesson 5", or the section's title
  std::string speed;   // "20/12 WPM"
  std::string audio;
  std::string kind;  // the lesson's: koch, random, words, abbreviations, calls, qso or file
  std::string key;   // the groups, words or calls, separated by white space; a contact's or text's lines
};

// The two documents made of the sheets.
enum class AnswerDocument {
  // For the students, blank: numbered boxes sized for the longest group,
  // word or call (a box for each character of a Koch or random group), or
  // for a contact or a text, numbered lines enough for each of its lines.
  kSheets,
  // For the instructor: the answers numbered as the boxes and lines are, in
  // one type size for the whole sheet (a column is as wide as the longest
  // answer, and what does not fit in a line wraps).
  kKeys,
};

// Lays the sheets out as a PDF (A4) with Qt's PDF writer: each file from a
// new page, with the course's title, the lesson, its speed and recording,
// and on the students' sheets a name and date line and, on the file's last
// page, the score line. Makes a Qt GUI application on the offscreen platform
// for the fonts while it runs when the process has no Qt application; a
// process with a Qt application that is not a GUI one gets false. False
// with the reason in error.
bool MakeAnswerSheets(AnswerDocument document, const std::string& courseTitle,
                      const std::vector<AnswerSheet>& sheets, std::string& pdf, std::string& error);

// The hash of all that the documents are made of (the course's title, each
// sheet, the layout's revision), hex: the same hash, the same pages.
std::string AnswerSheetsHash(const std::string& courseTitle, const std::vector<AnswerSheet>& sheets);
