// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// One "key = value" line of a course file, with where it stands.
struct CourseSetting {
  std::string key;  // lower case, as written otherwise
  std::string value;
  int line = 0;  // from 1
};

// One "[header]" and the settings under it.
struct CourseSection {
  std::string header;  // between the brackets, spaces at its ends dropped
  int line = 0;
  std::vector<CourseSetting> settings;

  // The setting named key, or null.
  const CourseSetting* Find(const std::string& key) const;
};

// What went wrong in a course file: where, which key (or "[section]"), why.
struct CourseError {
  int line = 0;
  std::string key;
  std::string why;
};

// Reads the text of an INI file line by line, keeping each line's number,
// which Qt's reader forgets: "[section]" headers, "key = value" settings (a
// value in double quotes keeps its spaces), and comments on lines of their
// own after ';' or '#'. A key given twice in one section, a setting before
// the first section and a line of neither kind are errors: each goes into
// errors, in the order of the lines, and its line is left out.
void ReadCourseIni(const std::string& text, std::vector<CourseSection>& sections,
                   std::vector<CourseError>& errors);
