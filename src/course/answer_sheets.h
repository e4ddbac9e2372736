// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// One file's sheet: its title, the audio it goes with and its plain key.
struct AnswerSheet {
  std::string title;
  std::string audio;
  std::string key;  // the words or groups, separated by white space
};

// Lays the sheets out as a PDF (A4) with Qt's PDF writer: each file from a
// new page, its title, then its groups numbered in large type, each beside
// an empty box to copy into, two columns a page, and on its last page the
// score line (groups, errors, per cent). Makes a Qt GUI application on the
// offscreen platform for the fonts while it runs when the process has no
// Qt application; a process with a Qt application that is not a GUI one
// gets false. False with the reason in error.
bool MakeAnswerSheets(const std::string& courseTitle, const std::vector<AnswerSheet>& sheets,
                      std::string& pdf, std::string& error);
