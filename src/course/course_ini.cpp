// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/course_ini.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Turns a course file's text into sections of settings in one pass, noting errors and reading on.
// Each line is cut out as a view, trimmed, then taken as blank or comment, header, or setting. A
// header adds a section at the end of the list, and later settings go to that last section, so the
// order of lines decides where a setting belongs. The same section's lookup finds a key given
// twice.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

// The match is exact, so key must be in lower case to find what ReadCourseIni stored. The pointer
// is into settings and holds only until that vector changes.
const CourseSetting* CourseSection::Find(const std::string& key) const {
  for (const CourseSetting& setting : settings) {
    if (setting.key == key) return &setting;
  }
  return nullptr;
}

void ReadCourseIni(const std::string& text, std::vector<CourseSection>& sections,
                   std::vector<CourseError>& errors) {
  sections.clear();
  errors.clear();
  int number = 0;
  size_t at = 0;
  // A UTF-8 byte order mark, as some editors write, is no part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) at = 3;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
    // For a last line without a newline this is size() + 1, which also ends the loop.
    at = end + 1;
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // Control characters would end up in tags, the feed's XML and names.
    if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 && c != '\t'; })) {
      errors.push_back({number, "", "a control character (is it a text file?)"});
      continue;
    }
    if (line.front() == '[') {
      CourseSection section;
      // A lone '[' fails here too, so the other branch has at least two characters and size() - 2
      // cannot wrap.
      if (line.back() != ']') {
        errors.push_back({number, std::string(line), "a section header ends in ']'"});
        // Its settings are still read, and checked, under what it names.
        section.header = std::string(Trimmed(line.substr(1)));
      } else {
        section.header = std::string(Trimmed(line.substr(1, line.size() - 2)));
      }
      section.line = number;
      sections.push_back(std::move(section));
      continue;
    }
    // Only the first '=' splits the line: "a = b=c" gives the value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      errors.push_back({number, std::string(line), "expected 'key = value' or '[section]'"});
      continue;
    }
    CourseSetting setting;
    setting.key = Lowercase(Trimmed(line.substr(0, equals)));
    std::string_view value = Trimmed(line.substr(equals + 1));
    // Needs two characters, so a lone quote stays as it is. Trimming came first, so spaces inside
    // the quotes survive.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    setting.value = std::string(value);
    setting.line = number;
    if (setting.key.empty()) {
      errors.push_back({number, "", "a setting needs a key before '='"});
      continue;
    }
    if (sections.empty()) {
      errors.push_back({number, setting.key, "settings go under a section: [course] first"});
      continue;
    }
    // The first value stays in force.
    if (const CourseSetting* earlier = sections.back().Find(setting.key)) {
      errors.push_back({number, setting.key,
                        "given twice in [" + sections.back().header + "] (first on line " +
                            std::to_string(earlier->line) + ")"});
      continue;
    }
    sections.back().settings.push_back(std::move(setting));
  }
}
