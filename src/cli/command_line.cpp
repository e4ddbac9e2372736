// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "learn/progress_chart.h"
#include "platform/audio/wave_out.h"
#include "render/answer_key.h"
#include "render/fist.h"
#include "render/practice_timing.h"
#include "res/version.h"
#include "text/generators/koch_text.h"
#include "text/pellaton_doc.h"
#include "text/wabun.h"

namespace {

// What the arguments have said so far; checked as a whole at the end.
struct ParseState {
  CommandLine line;
  const char* exportOption = nullptr;      // "--export" or "--wav", once given
  std::optional<AudioFormat> format;       // from --format
  const char* exportOnlyOption = nullptr;  // the first option given that only an export takes

  std::vector<const char*> exportOnlyOptions;  // all given, in order
  bool learning = false;                       // --score or --progress
  const char* learningOption = nullptr;        // the first option given that only they take

  std::vector<std::string> operands;
  // The options of --course besides it (--out, --jobs, --start), the first
  // given.
  const char* courseOption = nullptr;
};

// Takes an option's value (empty for an option without one) into state.
// Returns why the value is wrong, or "" when it is right.
using ApplyOption = std::string (*)(ParseState& state, const std::string& value);

// One row of the command line: the parser, --help and the manual page all go
// by this table, so a new option is a new row.
struct OptionSpec {
  const char* name;       // the long name, without "--"
  char shortName;         // 0 when none
  const char* valueName;  // null for an option without a value
  bool exportOnly;        // refused at a window launch
  const char* help;       // the --help lines after the option, '\n' between them
  ApplyOption apply;
  // The value may be left out; it is then only taken after "=", as
  // getopt_long does.
  bool valueOptional = false;
};

// The rate an MP3 bitrate under MPEG-1's lowest asks for.
constexpr uint32_t kLowMp3Rate = 22050;

std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t lowest, uint32_t highest) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

// A decimal number such as "2", "0.5" or "1.25"; nullopt for anything else,
// infinities and "nan" included.
std::optional<double> ParseDecimal(const std::string& text, double lowest, double highest) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc() || stop != end || !(value >= lowest && value <= highest)) return std::nullopt;
  return value;
}

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "wav, flac, ogg, opus, mp3" for this build.
std::string ExtensionList() {
  std::string list;
  for (const AudioFormatName& name : SupportedAudioFormats()) {
    if (!list.empty()) list += ", ";
    list += name.extension;
  }
  return list;
}

// "MP3", "Opus": the format's name in a message.
std::string FormatName(AudioFormat format) {
  switch (format) {
    case AudioFormat::kWav:
      return "WAV";
    case AudioFormat::kFlac:
      return "FLAC";
    case AudioFormat::kOggVorbis:
      return "Ogg Vorbis";
    case AudioFormat::kOpus:
      return "Opus";
    case AudioFormat::kMp3:
      return "MP3";
  }
  return "this format";
}

std::optional<AudioFormat> FormatForExtension(std::string extension) {
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  extension = Lowercase(extension);
  for (const AudioFormatName& name : SupportedAudioFormats()) {
    if (extension == name.extension) return name.format;
  }
  return std::nullopt;
}

std::string TakeOutput(ParseState& state, const std::string& value, const char* option) {
  if (state.exportOption != nullptr) return "give one of --export and --wav, once";
  state.exportOption = option;
  state.line.output = value;
  return {};
}

std::string ApplyExport(ParseState& state, const std::string& value) {
  return TakeOutput(state, value, "--export");
}

std::string ApplyWav(ParseState& state, const std::string& value) {
  return TakeOutput(state, value, "--wav");
}

std::string ApplyFormat(ParseState& state, const std::string& value) {
  state.format = FormatForExtension(value);
  if (!state.format) return "--format takes one of " + ExtensionList() + ", not '" + value + "'";
  return {};
}

}  // namespace

MaterialNames NamesOf(CommandLine::Material material) {
  switch (material) {
    case CommandLine::Material::kWords:
      return {"--words", "words", "Sorvane common words"};
    case CommandLine::Material::kAbbreviations:
      return {"--abbreviations", "abbreviations", "Sorvane abbreviations"};
    case CommandLine::Material::kCalls:
      return {"--calls", "calls", "Sorvane callsigns"};
    case CommandLine::Material::kQso:
      return {"--qso", "qso", "Sorvane contacts"};
    case CommandLine::Material::kNone:
      break;
  }
  return {};
}

namespace {

std::string ApplyRandom(ParseState& state, const std::string& /*value*/) {
  state.line.random = true;
  return {};
}

std::string SetMaterial(ParseState& state, CommandLine::Material material) {
  if (state.line.material != CommandLine::Material::kNone) {
    std::string error = "give one of --words, --abbreviations, --calls and --qso, not also ";
    error += NamesOf(material).option;
    return error;
  }
  state.line.material = material;
  return {};
}

std::string ApplyWords(ParseState& state, const std::string& value) {
  state.line.wordList = value;
  return SetMaterial(state, CommandLine::Material::kWords);
}

std::string ApplyAbbreviations(ParseState& state, const std::string& /*value*/) {
  return SetMaterial(state, CommandLine::Material::kAbbreviations);
}

std::string ApplyCalls(ParseState& state, const std::string& /*value*/) {
  return SetMaterial(state, CommandLine::Material::kCalls);
}

std::string ApplyQso(ParseState& state, const std::string& /*value*/) {
  return SetMaterial(state, CommandLine::Material::kQso);
}

std::string ApplySpeed(ParseState& state, const std::string& value) {
  state.line.speed = ParseNumber(value, 3, 255);
  if (!state.line.speed) return "--speed takes units per second from 3 to 255, not '" + value + "'";
  return {};
}

std::string ApplyWpm(ParseState& state, const std::string& value) {
  state.line.wpm = ParseNumber(value, kMinWpm, kMaxWpm);
  if (!state.line.wpm) {
    return "--wpm takes words per minute from " + std::to_string(kMinWpm) + " to " + std::to_string(kMaxWpm) +
           ", not '" + value + "'";
  }
  return {};
}

std::string ApplyFarnsworthWpm(ParseState& state, const std::string& value) {
  state.line.farnsworthWpm = ParseNumber(value, kMinFarnsworthWpm, kMaxWpm - 1);
  if (!state.line.farnsworthWpm) {
    return "--farnsworth-wpm takes words per minute from " + std::to_string(kMinFarnsworthWpm) + " to " +
           std::to_string(kMaxWpm - 1) + ", below --wpm, not '" + value + "'";
  }
  return {};
}

std::string ApplyWordSpace(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> units = ParseNumber(value, 5, 50);
  if (!units) return "--word-space takes units from 5 to 50, not '" + value + "'";
  state.line.wordSpace = *units;
  return {};
}

std::string ApplyLeadIn(ParseState& state, const std::string& value) {
  const std::optional<double> seconds = ParseDecimal(value, 0, 60);
  if (!seconds) return "--lead-in takes seconds from 0 to 60, not '" + value + "'";
  state.line.leadIn = *seconds;
  return {};
}

std::string ApplyTone(ParseState& state, const std::string& value) {
  state.line.tone = ParseNumber(value, 1, kMaxCommandLineTone);
  if (!state.line.tone) {
    return "--tone takes hertz from 1 to " + std::to_string(kMaxCommandLineTone) +
           " (half the sample rate; a higher tone would fold back), not '" + value + "'";
  }
  return {};
}

constexpr uint32_t kMaxFarnsworth = 254;  // below the fastest speed
constexpr uint32_t kMaxCount = CPellatonDoc::kMaxTextLength;
constexpr double kShortestRamp = 0.1;  // minutes
constexpr double kLongestRamp = 600;

std::string ApplyFarnsworth(ParseState& state, const std::string& value) {
  state.line.farnsworth = ParseNumber(value, 3, kMaxFarnsworth);
  if (!state.line.farnsworth) {
    return "--farnsworth takes units per second from 3 to " + std::to_string(kMaxFarnsworth) +
           ", below --speed, not '" + value + "'";
  }
  return {};
}

std::string KochLessonError(const std::string& value) {
  return "--koch takes a lesson from " + std::to_string(kFirstKochLesson) + " to " +
         std::to_string(kLastKochLesson) + " (" + std::to_string(kLastWabunLesson) + " with --wabun), not '" +
         value + "'";
}

std::string ApplyKoch(ParseState& state, const std::string& value) {
  // Wabun has more lessons than the Latin code: whether the lesson is one
  // of its own is known once every option is read.
  state.line.koch = ParseNumber(value, kFirstKochLesson, std::max(kLastKochLesson, kLastWabunLesson));
  if (!state.line.koch) return KochLessonError(value);
  return {};
}

std::string ApplyCount(ParseState& state, const std::string& value) {
  state.line.count = ParseNumber(value, 1, kMaxCount);
  if (!state.line.count) {
    return "--count takes characters from 1 to " + std::to_string(kMaxCount) + ", not '" + value + "'";
  }
  return {};
}

std::string ApplyGroups(ParseState& state, const std::string& value) {
  state.line.groups = ParseNumber(value, 1, 50);
  if (!state.line.groups) return "--groups takes characters from 1 to 50, not '" + value + "'";
  return {};
}

std::string ApplyMinutes(ParseState& state, const std::string& value) {
  state.line.minutes = ParseDecimal(value, 0.1, 600);
  if (!state.line.minutes) return "--minutes takes minutes from 0.1 to 600, not '" + value + "'";
  return {};
}

std::string ApplySeed(ParseState& state, const std::string& value) {
  state.line.seed = ParseNumber(value, 0, UINT32_MAX);
  if (!state.line.seed) {
    return "--seed takes a whole number from 0 to " + std::to_string(UINT32_MAX) + ", not '" + value + "'";
  }
  return {};
}

std::string ApplyRamp(ParseState& state, const std::string& value) {
  state.line.rampMinutes = ParseDecimal(value, kShortestRamp, kLongestRamp);
  if (!state.line.rampMinutes) return "--ramp takes minutes from 0.1 to 600, not '" + value + "'";
  return {};
}

// The range goes by the unit of the speed, which may come later: it is
// checked with the speeds (SpeedOrderError).
std::string ApplyRampTo(ParseState& state, const std::string& value) {
  // Never below 4, the least above the slowest speed in either unit; the
  // speed it must pass is checked once the speed is known.
  state.line.rampTo = ParseNumber(value, 4, std::max<uint32_t>(255, kMaxWpm));
  if (!state.line.rampTo) {
    return "--ramp-to takes units per second from 4 to 255, above --speed (or words per minute up to " +
           std::to_string(kMaxWpm) + ", above --wpm), not '" + value + "'";
  }
  return {};
}

std::string ApplyKey(ParseState& state, const std::string& value) {
  if (!KeyFormatForPath(value)) {
    return std::string("--key takes a file ending in ") + KeyExtensionList() + ", not '" + value + "'";
  }
  state.line.keyFile = value;
  return {};
}

std::string ApplyEdges(ParseState& state, const std::string& value) {
  const std::optional<double> edges = ParseDecimal(value, 0, 10);
  if (!edges) return "--edges takes milliseconds from 0 to 10, not '" + value + "'";
  state.line.edges = *edges;
  return {};
}

std::string ApplyNoise(ParseState& state, const std::string& value) {
  state.line.noise = ParseDecimal(value, -10, 30);
  if (!state.line.noise)
    return "--noise takes a signal-to-noise ratio in decibels from -10 to 30, not '" + value + "'";
  return {};
}

std::string ApplyQsb(ParseState& state, const std::string& value) {
  const size_t comma = value.find(',');
  const std::string why =
      "--qsb takes PERIOD,DEPTH: seconds from 1 to 600 and decibels from 1 to 40, not '" + value + "'";
  if (comma == std::string::npos) return why;
  state.line.qsbPeriod = ParseDecimal(value.substr(0, comma), 1, 600);
  state.line.qsbDepth = ParseDecimal(value.substr(comma + 1), 1, 40);
  return state.line.qsbPeriod && state.line.qsbDepth ? std::string() : why;
}

std::string ApplyQrm(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> stations = ParseNumber(value, 1, 5);
  if (!stations) return "--qrm takes how many other stations, 1 to 5, not '" + value + "'";
  state.line.qrm = *stations;
  return {};
}

std::string ApplyQrn(ParseState& state, const std::string& value) {
  state.line.qrn = ParseDecimal(value, 0.1, 20);
  if (!state.line.qrn) return "--qrn takes static crashes a second from 0.1 to 20, not '" + value + "'";
  return {};
}

std::string ApplyChirp(ParseState& state, const std::string& value) {
  state.line.chirp = ParseDecimal(value, 1, 200);
  if (!state.line.chirp) return "--chirp takes hertz from 1 to 200, not '" + value + "'";
  return {};
}

std::string ApplyPitchDrift(ParseState& state, const std::string& value) {
  state.line.pitchDrift = ParseDecimal(value, 1, 100);
  if (!state.line.pitchDrift) return "--pitch-drift takes hertz from 1 to 100, not '" + value + "'";
  return {};
}

std::string ApplyFist(ParseState& state, const std::string& value) {
  state.line.fist = ParseDecimal(value, 1, Fist::kMaxPercent);
  if (!state.line.fist) return "--fist takes a spread in percent from 1 to 25, not '" + value + "'";
  return {};
}

std::string ApplySpeak(ParseState& state, const std::string& value) {
  state.line.speak = value.empty() ? "en" : value;
  return {};
}

std::string ApplySpeakPause(ParseState& state, const std::string& value) {
  state.line.speakPause = ParseDecimal(value, 0, 60);
  if (!state.line.speakPause) return "--speak-pause takes seconds from 0 to 60, not '" + value + "'";
  return {};
}

std::string ApplyWabun(ParseState& state, const std::string& /*value*/) {
  state.line.wabun = true;
  return {};
}

std::string ApplyEncoding(ParseState& state, const std::string& value) {
  if (value.empty() || value.size() > 40 || !IsKnownEncoding(value))
    return "--encoding takes the name of a text encoding iconv knows (SHIFT_JIS, EUC-JP, ...), not '" +
           value + "'";
  state.line.encoding = value;
  return {};
}

std::string ApplyPrintKey(ParseState& state, const std::string& /*value*/) {
  state.line.printKey = true;
  return {};
}

std::string ApplySpeakBefore(ParseState& state, const std::string& /*value*/) {
  state.line.speakBefore = true;
  return {};
}

std::string ApplyRepeat(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> times = ParseNumber(value, 1, 10);
  if (!times) return "--repeat takes how many times each word is sent, 1 to 10, not '" + value + "'";
  state.line.repeat = *times;
  return {};
}

std::string ApplyChapter(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> minutes = ParseNumber(value, 1, 1440);
  if (!minutes) return "--chapter takes whole minutes from 1 to 1440, not '" + value + "'";
  state.line.chapterMinutes = *minutes;
  return {};
}

std::string ApplyTitle(ParseState& state, const std::string& value) {
  if (value.empty()) return "--title needs a text";
  state.line.title = value;
  return {};
}

std::string ApplyForce(ParseState& state, const std::string& /*value*/) {
  state.line.force = true;
  return {};
}

std::string ApplyBitrate(ParseState& state, const std::string& value) {
  state.line.bitrate = ParseNumber(value, 1, 100000);
  if (!state.line.bitrate) return "--bitrate takes kilobits per second, not '" + value + "'";
  return {};
}

std::string ApplyRate(ParseState& state, const std::string& value) {
  state.line.sampleRate = ParseNumber(value, 8000, 192000);
  if (!state.line.sampleRate)
    return "--rate takes samples per second from 8000 to 192000, not '" + value + "'";
  return {};
}

std::string ApplyHelp(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kHelp;
  return {};
}

std::string ApplyVersion(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kVersion;
  return {};
}

std::string ApplyVoices(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kVoices;
  return {};
}

std::string ApplyScore(ParseState& state, const std::string& value) {
  if (value.empty()) return "--score needs the answer key: --score KEY COPY";
  state.line.scoreKey = value;
  state.learning = true;
  return {};
}

std::string ApplyProgress(ParseState& state, const std::string& value) {
  state.line.progress = value;
  state.learning = true;
  return {};
}

std::string ApplyDrill(ParseState& state, const std::string& /*value*/) {
  state.line.drill = true;
  state.learning = true;
  return {};
}

std::string ApplyJson(ParseState& state, const std::string& /*value*/) {
  state.line.json = true;
  if (state.learningOption == nullptr) state.learningOption = "--json";
  return {};
}

std::string ApplyNoHistory(ParseState& state, const std::string& /*value*/) {
  state.line.noHistory = true;
  if (state.learningOption == nullptr) state.learningOption = "--no-history";
  return {};
}

std::string ApplyFocus(ParseState& state, const std::string& value) {
  if (value.empty() || value.find_first_of(" \t\n\r{}") != std::string::npos) {
    return "--focus takes newest, weak or the characters to lean on, not '" + value + "'";
  }
  state.line.focus = value;
  return {};
}

std::string ApplyCourse(ParseState& state, const std::string& value) {
  if (value.empty()) return "--course needs the course file: --course COURSE.ini";
  state.line.course = value;
  return {};
}

std::string ApplyOut(ParseState& state, const std::string& value) {
  if (value.empty()) return "--out needs a folder";
  state.line.courseOut = value;
  if (state.courseOption == nullptr) state.courseOption = "--out";
  return {};
}

std::string ApplyJobs(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> jobs = ParseNumber(value, 1, 256);
  if (!jobs) return "--jobs takes how many files to render at once, 1 to 256, not '" + value + "'";
  state.line.jobs = *jobs;
  if (state.courseOption == nullptr) state.courseOption = "--jobs";
  return {};
}

std::string ApplyStart(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> lesson = ParseNumber(value, 1, 9999);
  if (!lesson) return "--start takes a lesson's place in the course, from 1, not '" + value + "'";
  state.line.startLesson = *lesson;
  if (state.courseOption == nullptr) state.courseOption = "--start";
  return {};
}

// The help column starts at 22: keep each help line within 56 characters.
constexpr OptionSpec kOptions[] = {
    {"export", 0, "OUT", false,
     "render the practice text as Morse into OUT instead\n"
     "of opening the window, in the format --format or\n"
     "else OUT's extension names; - is standard output",
     &ApplyExport},
    {"wav", 0, "OUT", false,
     "the same, always as WAV (8-bit unsigned mono PCM,\n"
     "44,100 samples per second); - is standard output",
     &ApplyWav},
    {"format", 0, "EXT", true, "the format of --export: one of the extensions below", &ApplyFormat},
    {"random", 0, nullptr, true,
     "render one fill of random practice text (1,000\n"
     "characters, or --count) and print that text, the\n"
     "answer key, on standard output (on standard error\n"
     "when the recording goes there)",
     &ApplyRandom},
    {"words", 0, "LIST", true,
     "render common English words (about 1,000 built in)\n"
     "or the words of LIST, one per line, drawn by\n"
     "chance; the text is printed as with --random",
     &ApplyWords, true},
    {"wabun", 0, nullptr, true,
     "read the practice text file as kana and send it\n"
     "in Wabun, the Japanese Morse code; with --random\n"
     "or --koch, make kana groups",
     &ApplyWabun},
    {"encoding", 0, "NAME", true,
     "the encoding of a --wabun text (SHIFT_JIS, EUC-JP...;\n"
     "default UTF-8, or Shift-JIS when it is no UTF-8)",
     &ApplyEncoding},
    {"abbreviations", 0, nullptr, true, "the same with CW abbreviations and Q codes", &ApplyAbbreviations},
    {"calls", 0, nullptr, true,
     "the same with callsigns by ITU prefix, weighted as\n"
     "heard on the air, now and then /P, /M, /QRP or a\n"
     "visited country's prefix",
     &ApplyCalls},
    {"qso", 0, nullptr, true,
     "the same with whole contacts between two stations:\n"
     "calls, RST, name, QTH, rig, antenna, weather, 73",
     &ApplyQso},
    {"speed", 0, "N", true,
     "units per second, 3 to 255 (default: the saved\n"
     "speed); the window's 30, 20, 15, 10, 7 and 5 are\n"
     "36, 24, 18, 12, 8.4 and 6 WPM of 50-unit PARIS",
     &ApplySpeed},
    {"wpm", 0, "N", true,
     "the speed in words per minute instead, 5 to 300:\n"
     "a unit of 1.2/N s (PARIS is 50 units with\n"
     "--word-space=7); not with --speed",
     &ApplyWpm},
    {"tone", 0, "HZ", true, "tone in hertz, 1 to 22050 (default: the saved tone)", &ApplyTone},
    {"farnsworth", 0, "N", true,
     "Farnsworth timing: the gaps after characters and\n"
     "words at N units per second, 3 to 254 and below\n"
     "--speed; the characters keep --speed",
     &ApplyFarnsworth},
    {"farnsworth-wpm", 0, "N", true,
     "Farnsworth timing with --wpm: an effective N WPM,\n"
     "2 to 299 and below --wpm, the gaps stretched by\n"
     "the ARRL formula; not with --farnsworth",
     &ApplyFarnsworthWpm},
    {"word-space", 0, "UNITS", true,
     "units from a word's last mark to the next word,\n"
     "5 to 50, of the gaps' speed (default 7, PARIS's,\n"
     "with --wpm; 10, the window's, with --speed)",
     &ApplyWordSpace},
    {"koch", 0, "N", true,
     "render Koch lesson N, 2 to 40: random groups of 5\n"
     "of the first N characters of the Koch order\n"
     "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X', and print\n"
     "the text as --random does; with --wabun, lesson N\n"
     "of Wabun, 2 to 52, in the order the manual gives",
     &ApplyKoch},
    {"count", 0, "C", true,
     "characters of --random or --koch in all, spaces\n"
     "included, 1 to 65536 (default: 1,000)",
     &ApplyCount},
    {"groups", 0, "N", true,
     "groups of exactly N characters, 1 to 50, for\n"
     "--random or --koch (default: --random's groups of\n"
     "1 to 36 by chance, --koch's of 5)",
     &ApplyGroups},
    {"minutes", 0, "M", true,
     "as many groups as fill M minutes, 0.1 to 600, at\n"
     "the timing chosen, lead-in included; the last\n"
     "group whole; not with --count",
     &ApplyMinutes},
    {"seed", 0, "S", true,
     "seed, 0 to 4294967295, of --random, --koch or\n"
     "--noise: the same seed gives the same file\n"
     "(default: the time of day; a fixed noise)",
     &ApplySeed},
    {"ramp", 0, "MINUTES", true,
     "raise the speed (and the Farnsworth speed) by 1\n"
     "every MINUTES of audio, 0.1 to 600, at the next\n"
     "word: units per second, or WPM with --wpm",
     &ApplyRamp},
    {"ramp-to", 0, "N", true,
     "the speed the ramp stops at, 4 to 255 and above\n"
     "--speed (default: 30); in WPM, above --wpm, with\n"
     "--wpm (default: 36)",
     &ApplyRampTo},
    {"lead-in", 0, "SECONDS", true,
     "silence at the start of every file, 0 to 60\n"
     "(default 1), so that a player or a headset that\n"
     "wakes with the sound misses none of it",
     &ApplyLeadIn},
    {"key", 0, "FILE", true,
     "write the answer key to FILE: .srt, .vtt or .lrc\n"
     "times each word as it sounds, .txt is the plain\n"
     "text",
     &ApplyKey},
    {"edges", 0, "MS", true,
     "shape each mark's rise and fall as a raised cosine\n"
     "over MS milliseconds, 0 to 10, inside the mark\n"
     "(default 5, and 0, the window's waveform, for an\n"
     "8-bit WAV); WAV becomes 16-bit",
     &ApplyEdges},
    {"noise", 0, "SNR", true,
     "add noise in a 500 Hz band around the tone, SNR\n"
     "decibels (-10 to 30) below the tone; WAV becomes\n"
     "16-bit",
     &ApplyNoise},
    {"qsb", 0, "PERIOD,DEPTH", true,
     "fading: the signal falls DEPTH dB (1 to 40) and\n"
     "comes back once every PERIOD seconds (1 to 600)",
     &ApplyQsb},
    {"qrm", 0, "N", true,
     "N other stations (1 to 5) within 100 to 600 Hz of\n"
     "the tone, 15 to 35 WPM, 6 to 14 dB below it",
     &ApplyQrm},
    {"qrn", 0, "RATE", true, "static crashes, RATE a second on average (0.1 to\n20)", &ApplyQrn},
    {"chirp", 0, "HZ", true, "each mark starts HZ hertz high (1 to 200) and\nsettles in about 15 ms",
     &ApplyChirp},
    {"pitch-drift", 0, "HZ", true, "the tone wanders by up to HZ hertz (1 to 100)\nover a minute and a half",
     &ApplyPitchDrift},
    {"fist", 0, "PERCENT", true,
     "a human hand: each mark and gap inside a\n"
     "character is off its length by PERCENT (1 to 25,\n"
     "one standard deviation); characters stay on time",
     &ApplyFist},
    {"speak", 0, "VOICE", true,
     "after each word or group, a pause, then the word\n"
     "spelled by espeak-ng's VOICE (default en; see\n"
     "--voices)",
     &ApplySpeak, true},
    {"speak-pause", 0, "SECONDS", true, "the pause before each spoken word, 0 to 60\n(default 1)",
     &ApplySpeakPause},
    {"print-key", 0, nullptr, true,
     "print the text of --random, --koch and the other\n"
     "generated practice also on a terminal (a pipe or\n"
     "a file always gets it)",
     &ApplyPrintKey},
    {"speak-before", 0, nullptr, true,
     "speak each answer before its word, then the\npause, then the word (with --speak)", &ApplySpeakBefore},
    {"repeat", 0, "N", true, "send each word or group N times in a row, 1 to 10\n(default 1)", &ApplyRepeat},
    {"chapter", 0, "MINUTES", true,
     "cut the recording at the first word after each\n"
     "MINUTES (1 to 1440) into OUT-01.ext, OUT-02.ext, ...",
     &ApplyChapter},
    {"title", 0, "TEXT", true,
     "tag the files with this title (default: the text\n"
     "file's name), artist Sorvane and, for chapters,\n"
     "track numbers",
     &ApplyTitle},
    {"force", 0, nullptr, true,
     "export what can be sent of a practice text file\n"
     "refused as no text (NUL bytes, a ZIP or PDF file,\n"
     "more than half of it unsendable)",
     &ApplyForce},
    {"bitrate", 0, "KBPS", true,
     "kilobits per second: MP3 32 to 320 (default 32;\n"
     "8 to 160 at 16000 to 24000 samples a second, which\n"
     "a bitrate under 32 picks), Opus 6 to 256 (default 24)",
     &ApplyBitrate},
    {"rate", 0, "HZ", true,
     "samples per second of the file (default 44100):\n"
     "WAV, FLAC, Ogg 8000 to 192000; MP3 8000, 11025,\n"
     "12000, 16000, 22050, 24000, 32000, 44100, 48000;\n"
     "Opus 8000, 12000, 16000, 24000, 44100 (written\n"
     "at 48000), 48000; a --tone above half the rate\n"
     "is refused",
     &ApplyRate},
    // A whole course: its files, keys, playlists, feed and answer sheets.
    {"course", 0, "FILE", false,
     "build the course FILE describes (an INI file of\n"
     "lessons and speeds, every export option by its\n"
     "long name): a file and keys for each lesson and\n"
     "speed, playlists, a podcast feed, answer sheets;\n"
     "only what changed since the last build is rendered",
     &ApplyCourse},
    {"out", 0, "DIR", false, "the folder of --course (default: the course\nfile's folder)", &ApplyOut},
    {"jobs", 0, "N", false, "render N files of --course at once (default: one\nper core)", &ApplyJobs},
    {"start", 0, "LESSON", false,
     "start the playlists and the feed of --course at\n"
     "its LESSONth lesson, the earlier ones after the\n"
     "last (a class that joins mid-course)",
     &ApplyStart},
    // The learner's side: scoring a copy and the history of scores.
    {"score", 0, "KEY", false,
     "score the copy COPY (a file, - for standard input)\n"
     "against the answer key KEY and add it to the\n"
     "history; with --koch N for a key that does not say\n"
     "its lesson",
     &ApplyScore},
    {"focus", 0, "WHAT", true,
     "lean --koch or --random on some characters: newest\n"
     "(the lesson's newest twice as often), weak (each\n"
     "by its error rate in the history) or the\n"
     "characters named (twice as often)",
     &ApplyFocus},
    {"drill", 0, nullptr, false,
     "a recognition drill on the terminal: the characters\n"
     "of --koch N one at a time through the sound device,\n"
     "each answered with its key; with --speed or --wpm,\n"
     "--count (new characters, default 30; a missed one\n"
     "comes back besides), --focus, --seed",
     &ApplyDrill},
    {"json", 0, nullptr, false, "print the score of --score as JSON", &ApplyJson},
    {"no-history", 0, nullptr, false, "score without adding to the history", &ApplyNoHistory},
    {"progress", 0, "OUT", false,
     "draw the history into OUT (.svg, .png or .html), or\n"
     "without OUT sum it up on standard output",
     &ApplyProgress, true},
    {"help", 'h', nullptr, false, "show this help and exit", &ApplyHelp},
    {"version", 0, nullptr, false, "show the version and the licence and exit", &ApplyVersion},
    {"voices", 0, nullptr, false, "list the voices --speak takes and exit", &ApplyVoices},
};

// Qt's own options of a window launch, passed on to Qt as they are.
struct QtOption {
  const char* name;  // with one dash; Qt takes "--name" as well
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"-platform", true},        {"-platformpluginpath", true},
    {"-platformtheme", true},   {"-plugin", true},
    {"-qwindowgeometry", true}, {"-qwindowicon", true},
    {"-qwindowtitle", true},    {"-geometry", true},
    {"-title", true},           {"-icon", true},
    {"-display", true},         {"-name", true},
    {"-session", true},         {"-style", true},
    {"-stylesheet", true},      {"-reverse", false},
    {"-widgetcount", false},    {"-nograb", false},
    {"-dograb", false},
};

const OptionSpec* FindLongOption(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const OptionSpec* FindShortOption(char name) {
  for (const OptionSpec& option : kOptions) {
    if (option.shortName != 0 && name == option.shortName) return &option;
  }
  return nullptr;
}

const QtOption* FindQtOption(std::string_view name) {
  if (name.starts_with("--")) name.remove_prefix(1);
  for (const QtOption& option : kQtOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

CommandLine UsageError(std::string why) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(why);
  return line;
}

// Why the options that choose and time the practice do not fit together, or
// "" when they do.
std::string PracticeError(const CommandLine& line) {
  const bool material = line.material != CommandLine::Material::kNone;
  const bool generated = line.random || line.koch || material;
  if (line.random && line.koch) return "give one of --random and --koch";
  if (line.random && material) return "give one of --random and the material (--words, --calls...)";
  if (line.material == CommandLine::Material::kQso && line.koch) {
    return "--qso sends whole contacts, with = and {SK}, which no Koch lesson teaches: give it without "
           "--koch";
  }
  if (generated && !line.file.empty()) {
    return std::string(line.random ? "--random"
                       : material  ? "the material"
                                   : "--koch") +
           " takes no practice text file";
  }
  if (!line.encoding.empty() && !line.wabun) return "--encoding goes with --wabun";
  if (line.wabun && material) {
    return "--wabun sends kana: it goes with a practice text file, --random or --koch, not with English "
           "words";
  }
  if (line.koch && *line.koch > kLastKochLesson && !line.wabun)
    return KochLessonError(std::to_string(*line.koch));
  if (line.wabun && !line.focus.empty()) return "--focus goes with practice in the Latin code, not --wabun";
  if (material && line.groups) return "--groups goes with --random or --koch groups, not with words";
  if (!generated && line.file.empty()) {
    return "an export needs a practice text file, - (standard input), --random, --koch or --words";
  }
  if (!generated && line.count)
    return "--count goes with generated practice: --random, --koch, --words, --calls, --abbreviations or "
           "--qso";
  if (!line.focus.empty() && (material || !generated)) return "--focus goes with --random or --koch";
  if (line.focus == "newest" && !line.koch)
    return "--focus newest goes with --koch (random practice has no newest)";
  if (generated && line.force) return "--force goes with a practice text file";
  if (!generated && line.groups) return "--groups goes with --random or --koch";
  if (!generated && line.minutes)
    return "--minutes goes with generated practice: --random, --koch, --words, --calls, --abbreviations or "
           "--qso";
  if (line.count && line.minutes) return "give one of --count (characters) and --minutes";
  if (!generated && line.seed && !line.noise && !line.BandConditions()) {
    return "--seed goes with --random, --koch, --words, --noise or the band conditions (--qsb, --qrm...)";
  }
  if (line.rampTo && !line.rampMinutes) return "--ramp-to goes with --ramp";
  if (line.speed && line.wpm) return "give one of --speed (units per second) and --wpm (words per minute)";
  if (line.farnsworth && line.farnsworthWpm) {
    return "give one of --farnsworth (units per second) and --farnsworth-wpm (words per minute)";
  }
  if (line.farnsworthWpm && !line.wpm) return "--farnsworth-wpm goes with --wpm (--farnsworth with --speed)";
  if (line.farnsworth && line.wpm) return "--farnsworth goes with --speed: with --wpm, give --farnsworth-wpm";
  if (!line.keyFile.empty() && line.keyFile == line.output) {
    return "--key names the recording itself: give the answer key a file of its own";
  }
  if (line.wpm) return SpeedOrderError(line, *line.wpm);
  return line.speed ? SpeedOrderError(line, *line.speed) : std::string();
}

// Walks the arguments; advances index past the values it takes.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

  CommandLine Run() {
    for (m_index = 0; m_index < m_arguments.size(); ++m_index) {
      const std::string& argument = m_arguments[m_index];
      std::string error;
      if (argument == "--") {
        m_state.operands.insert(m_state.operands.end(), m_arguments.begin() + static_cast<long>(m_index) + 1,
                                m_arguments.end());
        break;
      }
      if (argument.size() < 2 || argument[0] != '-') {
        m_state.operands.push_back(argument);
        continue;
      }
      // Our own long options win over Qt's "--name" spelling: "--title" is
      // the tag of an export, Qt's window title stays "-title".
      const bool ours = argument.starts_with("--") && FindLongOption(NameOf(argument).substr(2)) != nullptr;
      error = !ours && FindQtOption(NameOf(argument)) != nullptr ? TakeQtOption(argument)
              : argument[1] == '-'                               ? TakeLongOption(argument)
                                                                 : TakeShortOptions(argument);
      if (!error.empty()) return UsageError(error);
      if (m_state.line.action != CommandLine::Action::kRunWindow)
        return m_state.line;  // --help, --version, --voices
    }
    return Finish();
  }

 private:
  static std::string_view NameOf(std::string_view argument) { return argument.substr(0, argument.find('=')); }

  // The value after "=" or else the next argument; null when there is none.
  const std::string* TakeValue(const std::string& argument) {
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      m_inlineValue = argument.substr(equals + 1);
      return &m_inlineValue;
    }
    return m_index + 1 < m_arguments.size() ? &m_arguments[++m_index] : nullptr;
  }

  std::string Apply(const OptionSpec& option, const std::string* value) {
    if (option.exportOnly && m_state.exportOnlyOption == nullptr) m_state.exportOnlyOption = option.name;
    if (option.exportOnly) m_state.exportOnlyOptions.push_back(option.name);
    return option.apply(m_state, value != nullptr ? *value : std::string());
  }

  std::string TakeLongOption(const std::string& argument) {
    const std::string_view name = NameOf(argument).substr(2);
    const OptionSpec* option = FindLongOption(name);
    if (option == nullptr) return "unknown option '" + std::string(NameOf(argument)) + "'";
    const bool hasInlineValue = argument.find('=') != std::string::npos;
    if (option->valueOptional) {
      if (!hasInlineValue) return Apply(*option, nullptr);
      const std::string* value = TakeValue(argument);
      if (value->empty()) return "option '--" + std::string(name) + "=' needs a value after '='";
      return Apply(*option, value);
    }
    if (option->valueName == nullptr) {
      if (hasInlineValue) return "option '--" + std::string(name) + "' takes no value";
      return Apply(*option, nullptr);
    }
    const std::string* value = TakeValue(argument);
    if (value == nullptr)
      return "option '--" + std::string(name) + "' needs a value (" + option->valueName + ")";
    return Apply(*option, value);
  }

  // -h; a value-taking short option would take the rest of the argument or
  // the next one, as getopt does.
  std::string TakeShortOptions(const std::string& argument) {
    for (size_t at = 1; at < argument.size(); ++at) {
      const OptionSpec* option = FindShortOption(argument[at]);
      if (option == nullptr) return "unknown option '-" + std::string(1, argument[at]) + "'";
      if (option->valueName == nullptr) {
        std::string error = Apply(*option, nullptr);
        if (!error.empty() || m_state.line.action != CommandLine::Action::kRunWindow) return error;
        continue;
      }
      const std::string rest = argument.substr(at + 1);
      const std::string* value = !rest.empty()                      ? &rest
                                 : m_index + 1 < m_arguments.size() ? &m_arguments[++m_index]
                                                                    : nullptr;
      if (value == nullptr) return "option '-" + std::string(1, argument[at]) + "' needs a value";
      return Apply(*option, value);
    }
    return {};
  }

  // Qt's options go on as separate arguments: Qt reads "-platform xcb" but
  // not "-platform=xcb".
  std::string TakeQtOption(const std::string& argument) {
    const std::string name(NameOf(argument));
    const QtOption& option = *FindQtOption(name);
    if (!option.takesValue) {
      if (name.size() != argument.size()) return "Qt's option '" + name + "' takes no value";
      m_state.line.qtArguments.push_back(name);
      return {};
    }
    const std::string* value = TakeValue(argument);
    if (value == nullptr) return "Qt's option '" + name + "' needs a value";
    m_state.line.qtArguments.push_back(name);
    m_state.line.qtArguments.push_back(*value);
    return {};
  }

  CommandLine Finish() {
    CommandLine& line = m_state.line;
    const bool exporting = m_state.exportOption != nullptr;
    if (!line.course.empty()) return FinishCourse();
    if (m_state.courseOption != nullptr)
      return UsageError(std::string(m_state.courseOption) + " goes with --course");
    if (m_state.learning) return FinishLearning();
    if (m_state.learningOption != nullptr) {
      return UsageError(std::string(m_state.learningOption) + " goes with --score");
    }
    if (m_state.operands.size() > 1) {
      CommandLine error = UsageError("give at most one practice text file");
      error.windowLaunch = !exporting;
      return error;
    }
    if (!m_state.operands.empty()) line.file = m_state.operands.front();
    if (!exporting) return FinishWindowLaunch();
    if (!line.qtArguments.empty()) {
      return UsageError("Qt's option '" + line.qtArguments.front() +
                        "' goes with a window launch, not an export");
    }
    line.action = CommandLine::Action::kExport;
    if (line.chapterMinutes > 0 && line.output == "-") {
      return UsageError("--chapter writes files named after OUT, not standard output");
    }
    if (line.speakPause && !line.speak) return UsageError("--speak-pause goes with --speak");
    if (line.speakBefore && !line.speak) return UsageError("--speak-before goes with --speak");
    const std::string practiceError = PracticeError(line);
    if (!practiceError.empty()) return UsageError(practiceError);
    return FinishFormat();
  }

  // The course file says everything an export would be told.
  CommandLine FinishCourse() {
    CommandLine& line = m_state.line;
    if (m_state.exportOption != nullptr)
      return UsageError(std::string("--course does not go with ") + m_state.exportOption);
    if (m_state.learning) return UsageError("--course does not go with --score, --progress or --drill");
    if (m_state.exportOnlyOption != nullptr) {
      return UsageError("--" + std::string(m_state.exportOnlyOption) +
                        " goes in the course file with --course: " + m_state.exportOnlyOption + " = VALUE");
    }
    if (m_state.learningOption != nullptr)
      return UsageError(std::string(m_state.learningOption) + " goes with --score");
    if (!line.qtArguments.empty()) {
      return UsageError("Qt's option '" + line.qtArguments.front() + "' goes with a window launch");
    }
    if (!m_state.operands.empty())
      return UsageError("--course takes no other file: the course file names its texts");
    line.action = CommandLine::Action::kCourse;
    return line;
  }

  // --score and --progress take the operands as their files.
  CommandLine FinishLearning() {
    CommandLine& line = m_state.line;
    if (m_state.exportOption != nullptr) {
      return UsageError(std::string(line.progress ? "--progress"
                                    : line.drill  ? "--drill"
                                                  : "--score") +
                        " does not go with " + m_state.exportOption);
    }
    if (!line.scoreKey.empty() + line.progress.has_value() + line.drill > 1) {
      return UsageError("give one of --score, --progress and --drill");
    }
    if (!line.qtArguments.empty()) {
      return UsageError("Qt's option '" + line.qtArguments.front() + "' goes with a window launch");
    }
    const std::vector<std::string>& operands = m_state.operands;
    if (line.progress) return FinishProgress();
    if (line.drill) return FinishDrill();
    // A key that does not say its lesson is told it with --koch.
    for (const char* option : m_state.exportOnlyOptions) {
      if (std::string_view(option) != "koch")
        return UsageError("--" + std::string(option) + " does not go with --score");
    }
    if (operands.size() != 1) {
      return UsageError(operands.empty() ? "--score needs the copy: --score KEY COPY"
                                         : "--score takes one copy: --score KEY COPY");
    }
    if (line.koch && *line.koch > kLastKochLesson)
      return UsageError(KochLessonError(std::to_string(*line.koch)));
    if (line.scoreKey == "-" && operands.front() == "-") {
      return UsageError(
          "--score cannot read both the key and the copy from standard input: give one of them as a file");
    }
    line.scoreCopy = operands.front();
    line.action = CommandLine::Action::kScore;
    return line;
  }

  CommandLine FinishDrill() {
    CommandLine& line = m_state.line;
    constexpr std::string_view kDrillOptions[] = {"koch", "speed", "wpm", "tone", "count", "seed", "focus"};
    for (const char* option : m_state.exportOnlyOptions) {
      if (std::find(std::begin(kDrillOptions), std::end(kDrillOptions), option) == std::end(kDrillOptions)) {
        return UsageError("--" + std::string(option) + " does not go with --drill");
      }
    }
    if (line.json) return UsageError("--json does not go with --drill");
    if (!m_state.operands.empty()) return UsageError("--drill takes no file");
    if (!line.koch) return UsageError("--drill needs the lesson: --koch N");
    if (*line.koch > kLastKochLesson) return UsageError(KochLessonError(std::to_string(*line.koch)));
    if (line.speed && line.wpm)
      return UsageError("give one of --speed (units per second) and --wpm (words per minute)");
    line.action = CommandLine::Action::kDrill;
    return line;
  }

  CommandLine FinishProgress() {
    CommandLine& line = m_state.line;
    if (m_state.exportOnlyOption != nullptr || line.json || line.noHistory) {
      const std::string option = m_state.exportOnlyOption != nullptr
                                     ? std::string("--") + m_state.exportOnlyOption
                                 : line.json ? std::string("--json")
                                             : std::string("--no-history");
      return UsageError(option + " does not go with --progress");
    }
    if (m_state.operands.size() > 1 || (!line.progress->empty() && !m_state.operands.empty())) {
      return UsageError("--progress takes at most one file: --progress [OUT]");
    }
    if (!m_state.operands.empty()) line.progress = m_state.operands.front();
    if (!line.progress->empty() && !ProgressFormatForPath(*line.progress)) {
      return UsageError("--progress draws into a file ending in .svg, .png or .html, not '" + *line.progress +
                        "'");
    }
    line.action = CommandLine::Action::kProgress;
    return line;
  }

  CommandLine FinishWindowLaunch() {
    if (m_state.exportOnlyOption != nullptr) {
      return UsageError("--" + std::string(m_state.exportOnlyOption) + " goes with --export or --wav");
    }
    if (m_state.line.file == "-") {
      return UsageError("the window cannot read standard input: '-' as the file goes with --export or --wav");
    }
    return m_state.line;
  }

  CommandLine FinishFormat() {
    CommandLine& line = m_state.line;
    if (std::string_view(m_state.exportOption) == "--wav") {
      if (m_state.format && *m_state.format != AudioFormat::kWav) {
        return UsageError("--wav always writes WAV; give --export for another format");
      }
      const std::optional<AudioFormat> named = AudioFormatForPath(line.output);
      if (named && *named != AudioFormat::kWav) {
        line.warnings.push_back("--wav writes WAV, whatever the name: '" + line.output +
                                "' will hold WAV (--export " + line.output + " writes that format)");
      }
      line.format = AudioFormat::kWav;
      return FinishBitrate();
    }
    if (m_state.format) {
      line.format = *m_state.format;
      return FinishBitrate();
    }
    if (line.output == "-") {
      return UsageError("standard output has no extension to tell the format: give --format, one of " +
                        ExtensionList());
    }
    std::optional<AudioFormat> format = AudioFormatForPath(line.output);
    if (!format) {
      return UsageError("cannot tell the format of '" + line.output + "': the extensions known are " +
                        ExtensionList() + " (or give --format)");
    }
    line.format = *format;
    return FinishBitrate();
  }

  CommandLine FinishBitrate() {
    CommandLine line = FinishBitrateAndRate();
    if (line.action == CommandLine::Action::kUsageError || !line.tone) return line;
    // After the MP3 rule above: the rate the tone is written at.
    const uint32_t rate = line.sampleRate.value_or(kWaveSampleRate);
    if (*line.tone * 2 > rate) {
      return UsageError("--tone of " + std::to_string(*line.tone) + " Hz is above half of the file's " +
                        std::to_string(rate) + " samples a second (" + std::to_string(rate / 2) +
                        " Hz), where it would fold back to another tone: give a lower --tone or a higher "
                        "--rate");
    }
    return line;
  }

  CommandLine FinishBitrateAndRate() {
    CommandLine& line = m_state.line;
    const std::string name = FormatName(line.format);
    if (line.sampleRate && !AudioFormatTakesRate(line.format, *line.sampleRate)) {
      return UsageError("--rate: " + name + " files cannot be written at " +
                        std::to_string(*line.sampleRate) +
                        " samples a second (see --help for the rates each format takes)");
    }
    if (!line.bitrate) return line;
    if (line.format == AudioFormat::kMp3 && !line.sampleRate &&
        *line.bitrate < BitratesOf(line.format).lowest &&
        *line.bitrate >= BitratesOf(line.format, kLowMp3Rate).lowest) {
      // MP3 at 44,100 samples a second goes no lower than 32 kbit/s; half
      // that rate still holds a tone up to 11 kHz.
      line.sampleRate = kLowMp3Rate;
      line.warnings.push_back("MP3 at " + std::to_string(*line.bitrate) + " kbit/s is written at " +
                              std::to_string(kLowMp3Rate) + " samples a second (give --rate to choose)");
    }
    const BitrateRange range = BitratesOf(line.format, line.sampleRate.value_or(0));
    if (range.highest == 0) {
      return UsageError("--bitrate goes with MP3 and Opus; " + name +
                        " files take none (Ogg Vorbis aims at a quality, WAV and FLAC are lossless)");
    }
    if (*line.bitrate < range.lowest || *line.bitrate > range.highest) {
      const std::string at =
          line.sampleRate ? " at " + std::to_string(*line.sampleRate) + " samples a second" : "";
      return UsageError("--bitrate of " + name + at + " takes " + std::to_string(range.lowest) + " to " +
                        std::to_string(range.highest) + " kbit/s, not " + std::to_string(*line.bitrate));
    }
    return line;
  }

  const std::vector<std::string>& m_arguments;
  size_t m_index = 0;
  std::string m_inlineValue;
  ParseState m_state;
};

// "  -h, --help" or "      --speed=N", padded to the help column.
std::string OptionHead(const OptionSpec& option) {
  std::string head = option.shortName != 0 ? std::string("  -") + option.shortName + ", " : "      ";
  head += "--";
  head += option.name;
  if (option.valueName != nullptr) {
    head += option.valueOptional ? std::string("[=") + option.valueName + "]"
                                 : std::string("=") + option.valueName;
  }
  return head;
}

std::string OptionHelp(const OptionSpec& option) {
  constexpr size_t kHelpColumn = 22;
  std::string head = OptionHead(option);
  head += head.size() < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                    : "\n" + std::string(kHelpColumn, ' ');
  std::string text = head;
  for (char ch : std::string_view(option.help)) {
    text += ch;
    if (ch == '\n') text += std::string(kHelpColumn, ' ');
  }
  return text + '\n';
}

}  // namespace

std::string SpeedOrderError(const CommandLine& line, uint32_t speed) {
  if (line.wpm) {
    const std::string speedText = std::to_string(speed) + " WPM";
    if (line.farnsworthWpm && *line.farnsworthWpm >= speed) {
      return "--farnsworth-wpm takes words per minute from " + std::to_string(kMinFarnsworthWpm) + " to " +
             std::to_string(kMaxWpm - 1) + ", below --wpm " + speedText + ", not '" +
             std::to_string(*line.farnsworthWpm) + "'";
    }
    const uint32_t rampTo = line.rampTo.value_or(kDefaultRampToWpm);
    if (line.rampMinutes && (rampTo <= speed || rampTo > kMaxWpm)) {
      return "--ramp-to takes words per minute up to " + std::to_string(kMaxWpm) +
             " with --wpm, above --wpm " + speedText + ", not '" + std::to_string(rampTo) + "'" +
             (line.rampTo ? "" : " (the default)");
    }
    return {};
  }
  const std::string speedText = std::to_string(speed) + (line.speed ? "" : " (the saved speed)");
  if (line.farnsworth && *line.farnsworth >= speed) {
    return "--farnsworth takes units per second from 3 to " + std::to_string(kMaxFarnsworth) +
           ", below the speed " + speedText + ", not '" + std::to_string(*line.farnsworth) + "'";
  }
  const uint32_t rampTo = line.rampTo.value_or(kDefaultRampTo);
  if (line.rampMinutes && (rampTo <= speed || rampTo < 4 || rampTo > 255)) {
    return "--ramp-to takes units per second from 4 to 255, above the speed " + speedText + ", not '" +
           std::to_string(rampTo) + "'" + (line.rampTo ? "" : " (the default)");
  }
  return {};
}

std::vector<ExportOptionName> ExportOptionNames() {
  std::vector<ExportOptionName> names;
  for (const OptionSpec& option : kOptions) {
    if (option.exportOnly) names.push_back({option.name, option.valueName != nullptr, option.valueOptional});
  }
  return names;
}

std::string CheckExportOptionValue(std::string_view name, const std::string& value) {
  const OptionSpec* option = FindLongOption(name);
  if (option == nullptr || !option->exportOnly) return "unknown option '--" + std::string(name) + "'";
  ParseState scratch;
  return option->apply(scratch, value);
}

uint32_t WordSpaceUnits(const CommandLine& line) {
  constexpr uint32_t kParisWordSpaceUnits = 7;
  if (line.wordSpace) return *line.wordSpace;
  return line.wpm ? kParisWordSpaceUnits : PracticeTiming::kWindowWordSpaceUnits;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Run();
}

std::string UsageText() {
  std::string text =
      "Usage: sorvane [FILE]\n"
      "  or:  sorvane --export=OUT [OPTION]... (FILE | --random | --koch=N)\n"
      "  or:  sorvane --wav=OUT [OPTION]... (FILE | --random | --koch=N)\n"
      "  or:  sorvane --score=KEY [--json] [--no-history] [--koch=N] COPY\n"
      "  or:  sorvane --progress[=OUT]\n"
      "  or:  sorvane --drill --koch=N [OPTION]...\n"
      "  or:  sorvane --course=FILE [--out=DIR] [--jobs=N] [--start=LESSON]\n"
      "Without --export or --wav, opens the practice window; FILE becomes the\n"
      "text of file input, played when file input is chosen. With them, renders\n"
      "a practice text as Morse into an audio file: a space, then the characters\n"
      "of FILE that can be sent, as file input sends them; FILE - reads them\n"
      "from standard input.\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& option : kOptions) text += OptionHelp(option);
  text +=
      "\n"
      "Formats (--format, or OUT's extension): " +
      ExtensionList() +
      ".\n"
      "A window launch passes Qt's own options (-platform NAME, -style NAME,\n"
      "-display DISPLAY, -reverse, ...) on to Qt.\n"
      "\n"
      "An export reads FILE as UTF-8. It keys letters, digits and . , ? ' / = + -\n"
      "( ) : \" @ ; ! & (& is AS); letters in braces, {AR} {SK} {BT} {KN} {AS}\n"
      "{SOS} {HH}, run together as one character; < and > switch the letter gap\n"
      "short and long; full-width forms and U+3000 read as ASCII. What it cannot\n"
      "send is skipped, and standard error says how many of which kind. A FILE\n"
      "with nothing to send, or that is no text, is refused: nothing is written.\n"
      "\n"
      "OUT may also be a device or a FIFO, which is written as it stands. An\n"
      "export never writes over FILE or a read-only file, and leaves no partial\n"
      "file.\n"
      "\n"
      "Exit status: 0 done, 1 a file could not be read or written, or FILE has\n"
      "nothing to send or is no text (or there is no display for the window),\n"
      "2 bad usage, 128+N an export, a course build or a drill stopped by\n"
      "signal N. --score: 0 scored, 1 scored but the history could not be\n"
      "written, 2 a key or copy that cannot be read.\n";
  return text;
}

std::string VersionText() {
  return std::string("Sorvane ") + kSorvaneRelease +
         "\n"
         "Copyright (C) 2026 Sorvane developers\n"
         "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
