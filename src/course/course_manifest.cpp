// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/course_manifest.h"

#include <sys/stat.h>

#include <QDate>
#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "export/export_options.h"
#include "platform/process/exit_status.h"
#include "sound/morse_sound.h"
#include "text/generators/koch_text.h"

namespace {

// A course file with more mistakes is likely no course file at all.
constexpr size_t kMaxMistakes = 20;

// Settings of the course as a whole, not of its files.
constexpr std::string_view kCourseKeys[] = {"title",    "author",    "description", "base-url",
                                            "language", "published", "speeds"};

// Export options the course sets itself for each file, and how to say so.
struct MadeByCourse {
  std::string_view key;
  const char* why;
};
constexpr MadeByCourse kMadeByCourse[] = {
    {"koch", "the section names the lesson: [koch 5] or [koch 2-40]"},
    {"random", "the section names the practice: [random]"},
    {"words", "the section names the practice: [words] or [words LIST]"},
    {"abbreviations", "the section names the practice: [abbreviations]"},
    {"calls", "the section names the practice: [calls]"},
    {"qso", "the section names the practice: [qso]"},
    {"speed", "a course's speeds are words per minute: speeds = 20/12, 25"},
    {"wpm", "a course's speeds come from speeds = 20/12, 25"},
    {"farnsworth", "a course's speeds come from speeds = 20/12, 25 (character/Farnsworth)"},
    {"farnsworth-wpm", "a course's speeds come from speeds = 20/12, 25 (character/Farnsworth)"},
    {"key", "every file of a course gets its keys, NAME.vtt and NAME.txt"},
    {"chapter", "a course makes one file of each lesson and speed"},
};

// Course-wide options that only some kinds of lesson take: a lesson of
// another kind goes without them (given in its own section they are checked
// as the command line checks them).
bool KindTakes(const std::string& kind, const std::string& key) {
  const bool generated = kind != "file";
  const bool groupsOfCharacters = kind == "koch" || kind == "random";
  // A text file takes a seed only for noise or band conditions: the course's
  // seed is for the practice it generates.
  if (key == "minutes" || key == "count" || key == "seed") return generated;
  if (key == "groups" || key == "focus") return groupsOfCharacters;
  if (key == "force" || key == "wabun" || key == "encoding") return !generated;
  return true;
}

bool IsCourseHeader(const std::string& header) {
  return header.size() == 6 && std::equal(header.begin(), header.end(), "course", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool IsCourseKey(std::string_view key) {
  return std::find(std::begin(kCourseKeys), std::end(kCourseKeys), key) != std::end(kCourseKeys);
}

std::optional<bool> ParseSwitch(const std::string& value) {
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") return true;
  if (lower == "false" || lower == "no" || lower == "off" || lower == "0") return false;
  return std::nullopt;
}

std::optional<uint32_t> ParseWhole(std::string_view text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string Trim(std::string text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "15/10, 20/12, 25"; an error message for anything else.
std::string ParseSpeeds(const std::string& value, std::vector<CourseSpeed>& speeds) {
  const std::string why =
      "takes character speeds in WPM, " + std::to_string(kMinWpm) + " to " + std::to_string(kMaxWpm) +
      ", each with a slower Farnsworth speed after '/' if you like (15/10, 20, 25), not '";
  speeds.clear();
  std::stringstream list(value);
  std::string item;
  while (std::getline(list, item, ',')) {
    item = Trim(item);
    const size_t slash = item.find('/');
    CourseSpeed speed;
    const std::optional<uint32_t> wpm = ParseWhole(std::string_view(item).substr(0, slash));
    std::optional<uint32_t> farnsworth = 0;
    if (slash != std::string::npos) farnsworth = ParseWhole(std::string_view(item).substr(slash + 1));
    if (!wpm || !farnsworth || *wpm < kMinWpm || *wpm > kMaxWpm ||
        (slash != std::string::npos && (*farnsworth < kMinFarnsworthWpm || *farnsworth >= *wpm))) {
      return why + item + "'";
    }
    speed.wpm = *wpm;
    speed.farnsworth = *farnsworth;
    if (std::find(speeds.begin(), speeds.end(), speed) != speeds.end()) {
      return "names " + item + " twice";
    }
    speeds.push_back(speed);
  }
  if (speeds.empty()) return why + value + "'";
  return {};
}

// What may stand in a file's name: lower-case letters, digits and single
// dashes; never a '/', a dot or anything that could leave the folder.
std::string Slug(const std::string& text) {
  std::string slug;
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) {
      slug += static_cast<char>(std::tolower(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    if (slug.size() >= 40) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string("text") : slug;
}

std::string Padded(uint32_t number, int digits) {
  std::string text = std::to_string(number);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  return text;
}

int DigitsOf(uint32_t number) {
  return static_cast<int>(std::to_string(number).size());
}

// A setting in force for a lesson, with the line it came from.
struct InForce {
  std::string value;
  int line;
  bool fromLesson;
};

// ", 20 WPM" is PARIS's speed with its 7-unit word gap: a course that sets
// another says what its files really come to.
std::string EffectiveSpeedNote(const CourseSpeed& speed, const std::map<std::string, InForce>& settings) {
  const auto wordSpace = settings.find("word-space");
  if (wordSpace == settings.end()) return {};
  const double units = std::atof(wordSpace->second.value.c_str());
  constexpr double kParisWordSpace = 7;
  if (units == kParisWordSpace || units <= 0) return {};
  // PARIS: 31 units of marks and gaps inside its characters at the
  // character speed, 12 of gaps after them and the word gap at the gaps'
  // speed, whose unit the ARRL's formula gives with Farnsworth timing.
  const double c = speed.wpm;
  const double spacingUnit =
      speed.farnsworth > 0 ? (60 * c - 37.2 * speed.farnsworth) / (19 * c * speed.farnsworth) : 1.2 / c;
  const double effective = 60 / (31 * 1.2 / c + (12 + units) * spacingUnit);
  char text[64];
  std::snprintf(text, sizeof text, " (%.1f WPM effective: word gaps of %g units)", effective, units);
  return text;
}

class CourseReader {
 public:
  CourseReader(const std::string& path, CourseManifest& manifest) : m_path(path), m_manifest(manifest) {}

  bool Read(const std::string& text) {
    m_manifest = CourseManifest();
    m_manifest.path = m_path;
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    m_manifest.folder = folder.empty() ? std::string(".") : folder.string();
    std::vector<CourseSection> sections;
    std::vector<CourseError> errors;
    ReadCourseIni(text, sections, errors);
    for (const CourseError& error : errors) Fail(error.line, error.key, error.why);
    const CourseSection* course = nullptr;
    for (const CourseSection& section : sections) {
      if (!IsCourseHeader(section.header)) continue;
      if (course != nullptr) {
        Fail(section.line, "[course]", "given twice (first on line " + std::to_string(course->line) + ")");
        continue;
      }
      course = &section;
    }
    // Without the course's own settings every lesson would be wrong too.
    if (course == nullptr)
      return Fail(sections.empty() ? 1 : sections.front().line, "[course]",
                  "a course file starts with [course]: title, speeds...");
    ReadCourseSection(*course);
    m_courseWrongKeys = std::exchange(m_wrongKeys, {});
    for (const CourseSection& section : sections) {
      if (&section != course && IsCourseHeader(section.header)) continue;
      if (&section != course) ReadLessonSection(section);
    }
    if (m_manifest.lessons.empty() && m_mistakes.empty())
      return Fail(course->line, "[course]",
                  "the course has no lesson: add [koch 2-40], [words], [file NAME.txt]...");
    PlanFiles();
    return m_mistakes.empty();
  }

  // The mistakes in the order of their lines, one a line, up to
  // kMaxMistakes, each as the program says it (ProgramMessage).
  std::string Message() const {
    std::vector<Mistake> mistakes = m_mistakes;
    std::stable_sort(mistakes.begin(), mistakes.end(),
                     [](const Mistake& a, const Mistake& b) { return a.line < b.line; });
    mistakes.erase(std::unique(mistakes.begin(), mistakes.end()), mistakes.end());
    std::string message;
    for (size_t i = 0; i < mistakes.size() && i < kMaxMistakes; ++i)
      message += ProgramMessage(mistakes[i].text);
    if (mistakes.size() > kMaxMistakes) {
      message += ProgramMessage(m_path + ": more mistakes after these " + std::to_string(kMaxMistakes) +
                                "; correct them and check the file again");
    }
    return message;
  }

 private:
  struct Mistake {
    int line;
    std::string text;  // "course.ini:12: tone: --tone takes hertz ..."
    bool operator==(const Mistake&) const = default;
  };

  // Notes a mistake and reads on, so that one run names them all; false,
  // for the reader to skip what the mistake spoils.
  bool Fail(int line, const std::string& key, const std::string& why) {
    std::string text = m_path + ":" + std::to_string(line) + ": ";
    if (!key.empty()) text += key + ": ";
    text += why;
    m_mistakes.push_back({line, std::move(text)});
    return false;
  }

  // A setting of an export option: its value as the command line checks it.
  bool CheckOption(const CourseSetting& setting, bool inCourse) {
    if (!IsRightOption(setting, inCourse)) {
      m_wrongKeys.insert(setting.key);
      return false;
    }
    return true;
  }

  bool IsRightOption(const CourseSetting& setting, bool inCourse) {
    for (const MadeByCourse& made : kMadeByCourse) {
      if (setting.key == made.key)
        return Fail(setting.line, setting.key, std::string("not set in a course: ") + made.why);
    }
    if (setting.key == "format" && !inCourse) {
      return Fail(setting.line, setting.key, "one format for the whole course: give it in [course]");
    }
    const ExportOption* option = FindExportOption(setting.key);
    if (option == nullptr)
      return Fail(setting.line, setting.key,
                  "unknown key (the export's options are taken by their long names; see sorvane --help)");
    if (!option->TakesValue()) {
      if (!ParseSwitch(setting.value))
        return Fail(setting.line, setting.key, "takes true or false, not '" + setting.value + "'");
      return true;
    }
    if (setting.value.empty() && option->valueOptional) return true;
    if (setting.value.empty()) return Fail(setting.line, setting.key, "needs a value");
    ExportJob scratch;
    const std::string why = ApplyExportOption(scratch, *option, setting.value);
    return why.empty() || Fail(setting.line, setting.key, why);
  }

  void ReadCourseSection(const CourseSection& section) {
    for (const CourseSetting& setting : section.settings) {
      const std::string& value = setting.value;
      if (setting.key == "title") {
        m_manifest.title = value;
      } else if (setting.key == "author") {
        m_manifest.author = value;
      } else if (setting.key == "description") {
        m_manifest.description = value;
      } else if (setting.key == "language") {
        if (value.empty() || value.size() > 35 || value.find_first_of(" <>&\"'") != std::string::npos) {
          Fail(setting.line, setting.key, "takes a language tag such as en or en-GB, not '" + value + "'");
          continue;
        }
        m_manifest.language = value;
      } else if (setting.key == "base-url") {
        if (!value.starts_with("http://") && !value.starts_with("https://")) {
          Fail(setting.line, setting.key,
               "takes the web address the files are served from, http:// or https://, not '" + value + "'");
          continue;
        }
        m_manifest.baseUrl = value.ends_with('/') ? value : value + "/";
      } else if (setting.key == "published") {
        if (!QDate::fromString(QString::fromStdString(value), Qt::ISODate).isValid() || value.size() != 10) {
          Fail(setting.line, setting.key,
               "takes the date of the first item, YYYY-MM-DD, not '" + value + "'");
          continue;
        }
        m_manifest.published = value;
      } else if (setting.key == "speeds") {
        if (const std::string why = ParseSpeeds(value, m_courseSpeeds); !why.empty()) {
          Fail(setting.line, setting.key, why);
          m_courseSpeedsWrong = true;  // said once, not again for every lesson
        }
      } else {
        if (!CheckOption(setting, true)) continue;
        if (setting.key == "format") {
          const std::optional<AudioFormat> format = AudioFormatForPath("course." + value);
          m_manifest.format = *format;  // checked as --format's value
          m_manifest.extension = std::filesystem::path("course." + value).extension().string();
          std::transform(m_manifest.extension.begin(), m_manifest.extension.end(),
                         m_manifest.extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          continue;
        }
        m_courseOptions.push_back(setting);
      }
    }
    if (m_manifest.language.empty()) m_manifest.language = "en";
    if (m_manifest.extension.empty()) m_manifest.extension = ".mp3";
    if (m_manifest.title.empty()) Fail(section.line, "title", "a course needs its title: title = ...");
  }

  // The file a section names, read from the course file's folder.
  bool FindSource(const CourseSection& section, const std::string& name, std::string& path) {
    const std::filesystem::path given(name);
    path = given.is_absolute() ? name : (std::filesystem::path(m_manifest.folder) / given).string();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
      return Fail(section.line, "[" + section.header + "]", "no file '" + path + "'");
    if (!S_ISREG(info.st_mode))
      return Fail(section.line, "[" + section.header + "]", "'" + path + "' is not a regular file");
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return Fail(section.line, "[" + section.header + "]", "'" + path + "' cannot be read");
    return true;
  }

  // The lessons a section's header names, each with its kind, slug and
  // title; false when the header is wrong (said).
  bool LessonsOf(const CourseSection& section, std::vector<CourseLesson>& lessons) {
    const std::string header = "[" + section.header + "]";
    const size_t space = section.header.find_first_of(" \t");
    std::string kind = section.header.substr(0, space);
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string argument =
        space == std::string::npos ? std::string() : Trim(section.header.substr(space));
    CourseLesson lesson;
    lesson.kind = kind;
    if (kind == "koch") {
      const size_t dash = argument.find('-');
      const std::optional<uint32_t> first = ParseWhole(Trim(argument.substr(0, dash)));
      const std::optional<uint32_t> last =
          dash == std::string::npos ? first : ParseWhole(Trim(argument.substr(dash + 1)));
      if (!first || !last || *first < kFirstKochLesson || *last > kLastKochLesson || *first > *last) {
        return Fail(section.line, header,
                    "takes a Koch lesson or a range of them from " + std::to_string(kFirstKochLesson) +
                        " to " + std::to_string(kLastKochLesson) + ": [koch 5] or [koch 2-40]");
      }
      for (uint32_t number = *first; number <= *last; ++number) {
        if (const auto earlier = m_kochLines.find(number); earlier != m_kochLines.end()) {
          return Fail(section.line, header,
                      "Koch lesson " + std::to_string(number) + " is already in the section on line " +
                          std::to_string(earlier->second));
        }
      }
      for (uint32_t number = *first; number <= *last; ++number) {
        m_kochLines[number] = section.line;
        lesson.koch = number;
        lesson.slug = "koch-" + std::to_string(number);
        lesson.title = "Koch lesson " + std::to_string(number);
        lessons.push_back(lesson);
      }
    } else if (kind == "words" || kind == "file") {
      if (kind == "file" && argument.empty())
        return Fail(section.line, header, "names its practice text: [file lesson7.txt]");
      if (!argument.empty() && !FindSource(section, argument, lesson.source)) return false;
      const std::string stem = std::filesystem::path(argument).stem().string();
      lesson.slug = kind == "file" ? Slug(stem) : argument.empty() ? "words" : "words-" + Slug(stem);
      lesson.title = kind == "file" ? stem : argument.empty() ? "Common words" : "Words of " + stem;
      lessons.push_back(lesson);
    } else if (kind == "abbreviations" || kind == "calls" || kind == "qso" || kind == "random") {
      if (!argument.empty()) return Fail(section.line, header, "[" + kind + "] takes nothing after its name");
      lesson.slug = kind;
      lesson.title = kind == "abbreviations" ? "Abbreviations"
                     : kind == "calls"       ? "Callsigns"
                     : kind == "qso"         ? "Contacts"
                                             : "Random practice";
      lessons.push_back(lesson);
    } else {
      return Fail(section.line, header,
                  "unknown section: [course], [koch N], [koch A-B], [words], [words LIST], [abbreviations], "
                  "[calls], [qso], [random] or [file NAME]");
    }
    return true;
  }

  // A lesson's section: its lessons, then its settings, each checked even
  // when the header is wrong, so that one run names every mistake.
  void ReadLessonSection(const CourseSection& section) {
    const std::string header = "[" + section.header + "]";
    std::vector<CourseLesson> lessons;
    const bool named = LessonsOf(section, lessons);
    std::vector<CourseSpeed> speeds = m_courseSpeeds;
    bool speedsWrong = m_courseSpeedsWrong;
    std::vector<CourseSetting> options;
    std::string title;
    for (const CourseSetting& setting : section.settings) {
      if (setting.key == "speeds") {
        if (const std::string why = ParseSpeeds(setting.value, speeds); !why.empty()) {
          Fail(setting.line, setting.key, why);
          speedsWrong = true;
        } else {
          speedsWrong = false;
        }
      } else if (setting.key == "title") {
        if (setting.value.empty()) {
          Fail(setting.line, setting.key, "needs a text");
          continue;
        }
        title = setting.value;
      } else if (IsCourseKey(setting.key)) {
        Fail(setting.line, setting.key, "goes in [course]: it is the whole course's");
      } else if (CheckOption(setting, false)) {
        options.push_back(setting);
      }
    }
    if (!named) {
      m_wrongKeys.clear();
      return;
    }
    if (speeds.empty() && !speedsWrong)
      Fail(section.line, "speeds",
           "no speeds for " + header + ": give speeds = 20/12, 25 in [course] or here");
    for (CourseLesson& each : lessons) {
      each.speeds = speeds;
      if (!title.empty()) each.title = lessons.size() > 1 ? title + " " + std::to_string(each.koch) : title;
      each.place = static_cast<uint32_t>(m_manifest.lessons.size() + 1);
      m_manifest.lessons.push_back(each);
      m_lessonOptions.push_back(options);
      m_lessonLines.push_back(section.line);
      m_lessonHeaders.push_back(header);
      m_lessonWrongKeys.push_back(m_wrongKeys);
    }
    m_wrongKeys.clear();
  }

  // The settings in force for lesson index: the course's that its kind
  // takes, then its own over them.
  std::map<std::string, InForce> SettingsOf(size_t index) const {
    std::map<std::string, InForce> settings;
    const CourseLesson& lesson = m_manifest.lessons[index];
    for (const CourseSetting& setting : m_courseOptions) {
      if (KindTakes(lesson.kind, setting.key)) settings[setting.key] = {setting.value, setting.line, false};
    }
    for (const CourseSetting& setting : m_lessonOptions[index])
      settings[setting.key] = {setting.value, setting.line, true};
    return settings;
  }

  void PlanFiles() {
    int wpmDigits = 0;
    for (const CourseLesson& lesson : m_manifest.lessons) {
      for (const CourseSpeed& speed : lesson.speeds) wpmDigits = std::max(wpmDigits, DigitsOf(speed.wpm));
    }
    const int placeDigits = std::max(2, DigitsOf(static_cast<uint32_t>(m_manifest.lessons.size())));
    for (size_t index = 0; index < m_manifest.lessons.size(); ++index) {
      const CourseLesson& lesson = m_manifest.lessons[index];
      const std::map<std::string, InForce> settings = SettingsOf(index);
      // Options that do not go together are said once a lesson.
      bool checkWhole = true;
      for (size_t speedIndex = 0; speedIndex < lesson.speeds.size(); ++speedIndex) {
        const CourseSpeed& speed = lesson.speeds[speedIndex];
        CourseFile file;
        file.lesson = index;
        file.speed = speed;
        file.track = static_cast<uint32_t>(m_manifest.files.size() + 1);
        file.stem =
            Padded(lesson.place, placeDigits) + "-" + lesson.slug + "-" + SpeedLabel(speed, wpmDigits);
        file.title = lesson.title + ", " + CourseSpeedText(speed) + EffectiveSpeedNote(speed, settings);
        file.input = lesson.source;
        file.planError = FillJob(file, lesson, speedIndex, settings);
        // Every file's options are settled; those that do not go together
        // are said once a lesson.
        const bool whole = CheckWhole(index, file, settings, checkWhole);
        checkWhole = checkWhole && whole;
        m_manifest.files.push_back(std::move(file));
      }
    }
  }

  // The export of a file: its speed, title and practice, then every
  // setting in force, each as its option sets it. Returns the first
  // setting that does not go with the others ("give one of --words ..."),
  // or "".
  std::string FillJob(CourseFile& file, const CourseLesson& lesson, size_t speedIndex,
                      const std::map<std::string, InForce>& settings) const {
    ExportJob& job = file.job;
    job.output.format = m_manifest.format;
    job.timing.wpm = file.speed.wpm;
    if (file.speed.farnsworth > 0) job.timing.farnsworthWpm = file.speed.farnsworth;
    job.tags.title = file.title;
    // Every kind but a text file is the export option of its name.
    std::string error;
    if (lesson.kind == "file") {
      job.source.file = lesson.source;
    } else {
      const std::string value = lesson.kind == "koch" ? std::to_string(lesson.koch) : lesson.source;
      error = ApplyExportOption(job, *FindExportOption(lesson.kind), value);
    }
    // The tone and the seed are always set, so that the same course file
    // makes the same files on any machine, whatever its saved settings and
    // whenever it runs.
    job.sound.tone = CMorseSound::kDefaultTone;
    if (lesson.kind != "file") job.seed = lesson.place * 100 + static_cast<uint32_t>(speedIndex) + 1;
    for (const auto& [key, setting] : settings) {
      const ExportOption& option = *FindExportOption(key);
      if (!option.TakesValue() && !*ParseSwitch(setting.value)) continue;
      const std::string why = ApplyExportOption(job, option, option.TakesValue() ? setting.value : "");
      if (error.empty()) error = why;
    }
    return error;
  }

  // The file's options together, as an export checks and settles them (the
  // build names the recording and keys, which never clash); an error is put
  // on the line of the first option it names.
  bool CheckWhole(size_t index, CourseFile& file, const std::map<std::string, InForce>& settings, bool say) {
    const std::string why = file.planError.empty() ? Validate(file.job) : file.planError;
    if (why.empty()) return true;
    if (!say) return false;
    const std::vector<std::string> names = OptionsNamedIn(why);
    // An option said to be wrong by itself was left out, which may be all
    // the message is about: it is not said again.
    for (const std::string& name : names) {
      const bool leftOut = m_courseWrongKeys.contains(name) || m_lessonWrongKeys[index].contains(name);
      if (leftOut && !settings.contains(name)) return false;
    }
    // The first "--name" the message gives that is set for this lesson.
    for (const std::string& name : names) {
      if (const auto found = settings.find(name); found != settings.end()) {
        const std::string where = found->second.fromLesson ? "" : " (for " + m_lessonHeaders[index] + ")";
        return Fail(found->second.line, name, why + where);
      }
    }
    return Fail(m_lessonLines[index], m_lessonHeaders[index],
                why + " (at " + CourseSpeedText(file.speed) + ")");
  }

  // The "--name"s a message of the command line gives, in order.
  static std::vector<std::string> OptionsNamedIn(const std::string& why) {
    std::vector<std::string> names;
    for (size_t at = why.find("--"); at != std::string::npos; at = why.find("--", at + 2)) {
      size_t end = at + 2;
      while (end < why.size() && (std::isalnum(static_cast<unsigned char>(why[end])) || why[end] == '-'))
        ++end;
      names.push_back(why.substr(at + 2, end - at - 2));
    }
    return names;
  }

  std::string m_path;
  CourseManifest& m_manifest;
  std::vector<Mistake> m_mistakes;
  // The keys of export options found wrong by themselves: in the section
  // being read, in [course], and by lesson.
  std::set<std::string> m_wrongKeys;
  std::set<std::string> m_courseWrongKeys;
  bool m_courseSpeedsWrong = false;  // [course]'s speeds had one
  std::vector<CourseSpeed> m_courseSpeeds;
  std::vector<CourseSetting> m_courseOptions;
  std::vector<std::vector<CourseSetting>> m_lessonOptions;  // by lesson
  std::vector<int> m_lessonLines;
  std::vector<std::string> m_lessonHeaders;
  std::vector<std::set<std::string>> m_lessonWrongKeys;
  std::map<uint32_t, int> m_kochLines;  // Koch lesson -> the line of its section
};

}  // namespace

std::string SpeedLabel(const CourseSpeed& speed, int digits) {
  std::string label = Padded(speed.wpm, digits) + "wpm";
  if (speed.farnsworth > 0) label += "-f" + std::to_string(speed.farnsworth);
  return label;
}

std::string CourseSpeedText(const CourseSpeed& speed) {
  std::string text = std::to_string(speed.wpm);
  if (speed.farnsworth > 0) text += "/" + std::to_string(speed.farnsworth);
  return text + " WPM";
}

bool ParseCourse(const std::string& path, const std::string& text, CourseManifest& manifest,
                 std::string& message) {
  CourseReader reader(path, manifest);
  if (reader.Read(text)) return true;
  message = reader.Message();
  return false;
}

bool LoadCourse(const std::string& path, CourseManifest& manifest, std::string& message) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    message = "cannot read the course file '" + path +
              "': " + (::stat(path.c_str(), &info) != 0 ? "no such file" : "not a regular file");
    return false;
  }
  if (info.st_size > 1024 * 1024) {
    message = "the course file '" + path + "' is over a megabyte: is it a course file?";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    message = "cannot read the course file '" + path + "'";
    return false;
  }
  return ParseCourse(path, text.str(), manifest, message);
}
