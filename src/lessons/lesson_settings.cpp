// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/lesson_settings.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/files/output_file.h"

namespace {

using Band = LessonSettings::Band;
using Course = LessonSettings::Course;
using Material = LessonSettings::Material;

// The names as lessons.conf holds them: SaveLessonSettings writes them and ApplySetting reads them
// back, so a changed spelling makes files with the old one read with a warning. The count in each
// type must match its entries: an array filled short ends in pairs of the enum's zero value and an
// empty name.
constexpr std::array<std::pair<Band, std::string_view>, 5> kBandNames{{
    {Band::kNone, "none"},
    {Band::kLightNoise, "light-noise"},
    {Band::kFading, "fading"},
    {Band::kCrowded, "crowded"},
    {Band::kCustom, "custom"},
}};
constexpr std::array<std::pair<Course, std::string_view>, 2> kCourseNames{{
    {Course::kLatin, "latin"},
    {Course::kWabun, "wabun"},
}};
constexpr std::array<std::pair<Material, std::string_view>, 6> kMaterialNames{{
    {Material::kKochGroups, "koch"},
    {Material::kWords, "words"},
    {Material::kCalls, "calls"},
    {Material::kAbbreviations, "abbreviations"},
    {Material::kQso, "qso"},
    {Material::kTextFile, "text"},
}};

// Searches from the front; a value with no entry gives the first name, so each table starts with
// the value that LessonSettings has by default.
template <typename Enum, size_t N>
std::string_view NameOf(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value) {
  for (const auto& [each, name] : names)
    if (each == value) return name;
  return names.front().second;
}

// The match is exact, case included: "Koch" does not read as "koch". value is written on a match
// and otherwise left as it was.
template <typename Enum, size_t N>
bool ReadName(const std::array<std::pair<Enum, std::string_view>, N>& names, std::string_view text,
              Enum& value) {
  for (const auto& [each, name] : names) {
    if (name == text) {
      value = each;
      return true;
    }
  }
  return false;
}

// from_chars takes no leading space or plus sign and reads a dot whatever the locale. Comparing
// end refuses trailing text: "600 Hz" fails although 600 was read. The range test negates "inside"
// so that a NaN, which compares false with both bounds, is refused too.
bool ReadNumber(std::string_view text, double low, double high, double& value) {
  double read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (error != std::errc() || end != text.data() + text.size() || !(read >= low && read <= high))
    return false;
  value = read;
  return true;
}

// The range is checked before the cast, since casting a double that uint32_t cannot hold is
// undefined. "20.0" reads as 20; "20.5" casts to 20, differs from what was read and is refused.
bool ReadWhole(std::string_view text, uint32_t low, uint32_t high, uint32_t& value) {
  double read = 0;
  if (!ReadNumber(text, low, high, read) || read != static_cast<uint32_t>(read)) return false;
  value = static_cast<uint32_t>(read);
  return true;
}

// "off" unsets the value and succeeds; a number must lie in the range, so a fading-depth of 0 is
// refused rather than taken as off. On failure value keeps what it had.
bool ReadOptional(std::string_view text, double low, double high, std::optional<double>& value) {
  if (text == "off") {
    value.reset();
    return true;
  }
  double read = 0;
  if (!ReadNumber(text, low, high, read)) return false;
  value = read;
  return true;
}

std::string OptionalText(const std::optional<double>& value) {
  if (!value) return "off";
  std::ostringstream text;
  text << *value;
  return text.str();
}

// Takes one "name=value"; false when the value does not read.
bool ApplySetting(LessonSettings& s, std::string_view name, std::string_view value) {
  LessonSettings::BandNumbers& n = s.numbers;
  if (name == "course") return ReadName(kCourseNames, value, s.course);
  if (name == "character-wpm") return ReadWhole(value, kLessonMinWpm, kLessonMaxWpm, s.characterWpm);
  // Checked against its own range only, as character-wpm may stand on a later line;
  // LoadLessonSettings compares the two speeds once all lines are read.
  if (name == "effective-wpm") return ReadWhole(value, kLessonMinEffectiveWpm, kLessonMaxWpm, s.effectiveWpm);
  if (name == "tone") return ReadWhole(value, kLessonMinTone, kLessonMaxTone, s.tone);
  if (name == "minutes") return ReadNumber(value, kLessonMinMinutes, kLessonMaxMinutes, s.minutes);
  if (name == "soft-edges") {
    if (value != "yes" && value != "no") return false;
    s.softEdges = value == "yes";
    return true;
  }
  if (name == "band") return ReadName(kBandNames, value, s.band);
  if (name == "noise") return ReadOptional(value, -10, 60, n.noise);
  if (name == "fading-depth") return ReadOptional(value, 1, 40, n.qsbDepth);
  if (name == "fading-period") return ReadOptional(value, 1, 120, n.qsbPeriod);
  if (name == "other-stations") return ReadWhole(value, 0, 5, n.qrm);
  if (name == "static") return ReadOptional(value, 0.1, 20, n.qrn);
  if (name == "material") return ReadName(kMaterialNames, value, s.material);
  if (name == "text-file") {
    s.textFile = std::string(value);
    return true;
  }
  return true;  // a name of a later version: left for it
}

// Testing for the leading slash passes over an empty XDG_CONFIG_HOME as well as a relative one.
// With no HOME either, the empty result travels through LessonSettingsPath, where loading takes it
// as "use the defaults" and saving as an error.
std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return (std::filesystem::path(home) / ".config").string();
}

}  // namespace

// Starts with everything off and sets only what a preset has. kCustom gets the same empty numbers
// as kNone, so a caller that wants to keep custom numbers must not assign this result over them.
LessonSettings::BandNumbers PresetNumbers(Band preset) {
  LessonSettings::BandNumbers numbers;
  switch (preset) {
    case Band::kLightNoise:
      numbers.noise = 20;
      break;
    case Band::kFading:
      numbers.noise = 20;
      numbers.qsbDepth = 12;
      numbers.qsbPeriod = 8;
      break;
    case Band::kCrowded:
      numbers.noise = 12;
      numbers.qsbDepth = 6;
      numbers.qsbPeriod = 10;
      numbers.qrm = 2;
      numbers.qrn = 0.5;
      break;
    case Band::kNone:
    case Band::kCustom:
      break;
  }
  return numbers;
}

std::string LessonSettingsPath() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? std::string()
                        : (std::filesystem::path(folder) / "sorvane" / "lessons.conf").string();
}

LessonSettings LoadLessonSettings(const std::string& path, std::string& warning) {
  LessonSettings settings;
  warning.clear();
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return settings;
  // Tested before opening, because opening a named pipe would block until something writes to it,
  // and a folder holds no lines to read.
  if (!std::filesystem::is_regular_file(path, error)) {
    warning = "'" + path + "' is no regular file: the default settings are used";
    return settings;
  }
  std::ifstream file(path);
  if (!file) {
    warning = "cannot read '" + path + "': the default settings are used";
    return settings;
  }
  std::string line;
  for (int number = 1; std::getline(file, line) && number <= 1000; ++number) {
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first equals sign, so a value may hold more of them: "text-file=/a=b.txt"
    // gives "/a=b.txt". Nothing is trimmed; a space beside the sign becomes part of the name or
    // value.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Both views point into line and hold only until the next getline; the warning copies them
    // into strings.
    const std::string_view name(line.data(), equals);
    const std::string_view value(line.data() + equals + 1, line.size() - equals - 1);
    // A refused line puts back the settings as they stood before it, so the lines around it still
    // count. Of a name given twice, the last value that reads wins.
    LessonSettings before = settings;
    if (!ApplySetting(settings, name, value)) {
      settings = before;
      warning += (warning.empty() ? "" : "; ") + std::string(name) + " '" + std::string(value) +
                 "' does not read: its default is kept";
    }
  }
  // Done after the loop because the lines may come in any order. A file with only
  // "character-wpm=10" would otherwise keep the default effective speed of 12, faster than the
  // characters themselves.
  if (settings.effectiveWpm > settings.characterWpm) settings.effectiveWpm = settings.characterWpm;
  // A named preset decides its own numbers: "band=fading" with "noise=30" loads as noise 20. The
  // numbers in the file count only with "band=custom".
  if (settings.band != Band::kCustom) settings.numbers = PresetNumbers(settings.band);
  return settings;
}

bool SaveLessonSettings(const LessonSettings& s, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no folder for the settings: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  std::error_code made;
  // The result in made is not looked at: whether the save worked is decided by the three steps on
  // the file below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  std::ostringstream text;
  // Each name and spelling here must be one that ApplySetting takes, or the setting is lost at the
  // next load.
  text << "# Sorvane's lesson window\n"
       << "course=" << NameOf(kCourseNames, s.course) << "\ncharacter-wpm=" << s.characterWpm
       << "\neffective-wpm=" << s.effectiveWpm << "\ntone=" << s.tone << "\nminutes=" << s.minutes
       << "\nsoft-edges=" << (s.softEdges ? "yes" : "no") << "\nband=" << NameOf(kBandNames, s.band)
       << "\nnoise=" << OptionalText(s.numbers.noise) << "\nfading-depth=" << OptionalText(s.numbers.qsbDepth)
       << "\nfading-period=" << OptionalText(s.numbers.qsbPeriod) << "\nother-stations=" << s.numbers.qrm
       << "\nstatic=" << OptionalText(s.numbers.qrn) << "\nmaterial=" << NameOf(kMaterialNames, s.material)
       << "\ntext-file=" << s.textFile << "\n";
  const std::string bytes = text.str();
  OutputOptions options;
  options.regularOnly = true;
  OutputFile file;
  // The steps run in this order and stop at the first that fails, so Commit is reached only after
  // all bytes were written.
  if (file.Open(path, options) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
  error = "cannot save '" + path + "': " + file.FailureText();
  return false;
}

ExportJob LessonJob(const LessonSettings& s, uint32_t koch, uint32_t seed) {
  ExportJob job;
  const bool wabun = s.course == Course::kWabun;
  job.source.wabun = wabun;
  // In a Wabun course words, calls, abbreviations and contacts all turn into groups; a text file
  // stays, as it may hold kana.
  const Material material = wabun && s.material != Material::kTextFile ? Material::kKochGroups : s.material;
  switch (material) {
    case Material::kTextFile:
      job.source.file = s.textFile;
      break;
    case Material::kWords:
      job.source.material = ExportJob::Material::kWords;
      break;
    case Material::kCalls:
      job.source.material = ExportJob::Material::kCalls;
      break;
    case Material::kAbbreviations:
      job.source.material = ExportJob::Material::kAbbreviations;
      break;
    case Material::kQso:
      job.source.material = ExportJob::Material::kQso;
      break;
    case Material::kKochGroups:
      break;
  }
  // A text file brings its own content and length, so lesson, minutes and seed are set for
  // generated material alone.
  if (material != Material::kTextFile) {
    // Whole contacts hold signs no lesson teaches: they go without one.
    if (material != Material::kQso) job.source.koch = koch;
    job.source.minutes = s.minutes;
    job.seed = seed;
  }
  job.timing.wpm = s.characterWpm;
  // Set only when the spacing is slower: 20 and 12 give Farnsworth at 12, while 20 and 20 leave it
  // unset for plain timing.
  if (s.effectiveWpm < s.characterWpm) job.timing.farnsworthWpm = s.effectiveWpm;
  job.sound.tone = s.tone;
  job.sound.edges = s.softEdges ? 5.0 : 0.0;
  job.sound.noise = s.numbers.noise;
  job.sound.qsbDepth = s.numbers.qsbDepth;
  // A period means nothing without a depth, so one left over in custom numbers is not passed on
  // while fading is off.
  if (s.numbers.qsbDepth) job.sound.qsbPeriod = s.numbers.qsbPeriod;
  job.sound.qrm = s.numbers.qrm;
  job.sound.qrn = s.numbers.qrn;
  // Rendered as a 16-bit file would be: the tone from the sine, soft edges.
  job.output.format = AudioFormat::kFlac;
  return job;
}
