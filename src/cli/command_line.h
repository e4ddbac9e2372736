// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/audio_file.h"

// What the command line asks for. The window takes at most one file name,
// which it opens as the practice text, and Qt's own options; --export and
// --wav render an audio file instead of starting the window.
struct CommandLine {
  enum class Action {
    kRunWindow,
    kHelp,
    kVersion,
    kVoices,
    kExport,
    kUsageError,
    kScore,
    kProgress,
    kDrill,
    kCourse
  };

  Action action = Action::kRunWindow;
  std::string file;    // the practice text file, empty when none; "-" is standard input
  std::string output;  // the audio file to write; "-" is standard output
  AudioFormat format = AudioFormat::kWav;
  std::optional<uint32_t> speed;  // units per second, 3 to 255
  // The speeds in words per minute of the 50-unit word PARIS, in place of
  // --speed and --farnsworth: the character speed (kMinWpm to kMaxWpm) and
  // the effective speed of Farnsworth timing (kMinFarnsworthWpm to below it).
  std::optional<uint32_t> wpm;
  std::optional<uint32_t> farnsworthWpm;
  // Units from one word's last mark to the next word's first, 5 to 50;
  // unset: WordSpaceUnits.
  std::optional<uint32_t> wordSpace;
  double leadIn = 1;             // seconds of silence at the start of every file, 0 to 60
  std::optional<uint32_t> tone;  // hertz, 1 to kMaxCommandLineTone
  bool random = false;
  bool wabun = false;    // the practice text file is kana, sent in Wabun
  std::string encoding;  // of that file, an iconv name; empty: UTF-8 or Shift-JIS as found
  // Practice material from a generator: words (of wordList when given),
  // abbreviations, callsigns or whole contacts.
  enum class Material { kNone, kWords, kAbbreviations, kCalls, kQso };
  Material material = Material::kNone;
  std::string wordList;
  // Practice made for the file: the spacing speed of Farnsworth timing
  // (3 to below the speed), a Koch lesson (2 to 40), how many characters
  // random or Koch practice holds, and the seed of either.
  std::optional<uint32_t> farnsworth;
  std::optional<uint32_t> koch;
  std::optional<uint32_t> count;
  std::optional<uint32_t> seed;
  // Random or Koch groups of exactly this many characters, 1 to 50, and as
  // many of them as fill this many minutes, 0.1 to 600.
  std::optional<uint32_t> groups;
  std::optional<double> minutes;
  // A speed ramp: one unit per second (one WPM with --wpm) more every
  // rampMinutes of audio, up to rampTo (kDefaultRampTo or kDefaultRampToWpm
  // unless given).
  std::optional<double> rampMinutes;
  std::optional<uint32_t> rampTo;
  std::string keyFile;  // the answer key to write beside the recording, empty for none
  bool force = false;   // export a practice text file that does not look like text
  // Beyond the classic recording: the sound and the files of an export.
  std::optional<double> edges;  // milliseconds of raised-cosine edges, 0 to 10; unset: EdgeMilliseconds
  std::optional<double> noise;  // decibels of the tone over band noise, -10 to 30
  // Band conditions: fading (period in seconds, 1 to 600; depth in dB, 1 to
  // 40), other stations (1 to 5), static crashes a second (0.1 to 20), the
  // chirp at each key-down and the drift of the tone in hertz (1 to 200, 1 to
  // 100).
  std::optional<double> qsbPeriod;
  std::optional<double> qsbDepth;
  uint32_t qrm = 0;
  std::optional<double> qrn;
  std::optional<double> chirp;
  std::optional<double> pitchDrift;
  std::optional<double> fist;  // a hand's spread of mark and gap lengths, percent, 1 to 25

  // Any of the band conditions or the hand: they need the tone worked out
  // from the sine, in 16-bit samples.
  bool BandConditions() const { return qsbDepth || qrm > 0 || qrn || chirp || pitchDrift || fist; }
  std::optional<std::string> speak;  // the espeak-ng voice of spoken answers
  std::optional<double> speakPause;  // seconds before each spoken answer, 0 to 60
  // The generated text on a terminal too, where it would tell the learner
  // the answers before the lesson.
  bool printKey = false;
  bool speakBefore = false;            // the spoken answer comes before the word
  uint32_t repeat = 1;                 // each word or group sent this many times, 1 to 10
  uint32_t chapterMinutes = 0;         // 0: one file; else files of about that many minutes
  std::optional<std::string> title;    // the title tag
  std::optional<uint32_t> bitrate;     // kilobits per second of MP3 or Opus
  std::optional<uint32_t> sampleRate;  // samples per second of the file (--rate)
  // Qt's own options with their values, as separate arguments in the order
  // given ("-platform", "xcb", "-reverse"), for the window's QApplication.
  std::vector<std::string> qtArguments;
  // The learner's side: --score KEY COPY scores a copy against its answer
  // key and keeps it in the history; --progress draws the history into a
  // file (.svg, .png or .html) or, with no file, sums it up on the terminal.
  std::string scoreKey;
  std::string scoreCopy;                // "-" is standard input
  std::optional<std::string> progress;  // the file, "" for the terminal
  bool json = false;                    // --score prints JSON
  bool noHistory = false;               // --score keeps nothing
  bool drill = false;                   // --drill: a recognition drill of --koch's characters
  // --focus of --koch and --random: "newest", "weak" or the characters to
  // lean on (learn/focus.h); empty for none.
  std::string focus;
  // --course FILE builds a whole course into --out (default: the course
  // file's folder), --jobs files at a time (0: one per core), its playlists
  // and feed starting at lesson --start (1: the first).
  std::string course;
  std::string courseOut;
  uint32_t jobs = 0;
  uint32_t startLesson = 1;
  // Set by a course build for each of its files, never by an option: the
  // album and track tags, and a plain-text key written beside the --key one.
  std::string album;
  uint32_t track = 0;
  std::string plainKeyFile;

  std::string error;  // why the usage is wrong, for kUsageError
  // What is allowed but likely a slip, said on standard error before an
  // export ("--wav writes WAV into 'a.mp3'").
  std::vector<std::string> warnings;
  // The usage error is one of a window launch (a desktop starts the program
  // with file names and no terminal to show the error on).
  bool windowLaunch = false;
};

// The highest tone the command line takes: half the sample rate. Above it the
// samples would fold back to a lower tone.
inline constexpr uint32_t kMaxCommandLineTone = 22050;

// The speed a ramp stops at unless --ramp-to says: the fastest speed the
// settings offer.
inline constexpr uint32_t kDefaultRampTo = 30;
inline constexpr uint32_t kDefaultRampToWpm = 36;  // 30 units per second

// The speeds --wpm and --farnsworth-wpm take. At the slowest, the marks of
// the longest character fill less than half the sounder's 10-second buffer
// (its gaps may take more buffers).
inline constexpr uint32_t kMinWpm = 5;
inline constexpr uint32_t kMaxWpm = 300;
inline constexpr uint32_t kMinFarnsworthWpm = 2;

// Why the speeds of an export that starts at speed (units per second, or
// WPM with --wpm) do not fit together (--farnsworth not below it, --ramp-to
// not above it), or "" when they do. The parser checks a given --speed or
// --wpm; the export checks the saved speed.
std::string SpeedOrderError(const CommandLine& line, uint32_t speed);

// The word space of line: --word-space, else PARIS's standard 7 units with
// --wpm (so that 20 WPM is 20 words of 50 units a minute), else the
// window's 10 (--speed).
uint32_t WordSpaceUnits(const CommandLine& line);

// What each practice material is called: its option, its kind in the
// lesson note of a key, and the title of its files. All empty for none.
struct MaterialNames {
  std::string_view option;
  std::string_view kind;
  std::string_view title;
};
MaterialNames NamesOf(CommandLine::Material material);

// Parses the arguments after the program name the GNU way: "--name=value"
// and "--name value" alike, -h for --help, "--" ends the options, "-" is an
// operand. --wav always writes WAV; --export takes the format from --format
// or else from the output's extension. Never throws.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// An option an export takes, as a course file names it: the long name
// without "--", whether it takes a value, and whether that value may be
// left out.
struct ExportOptionName {
  std::string_view name;
  bool takesValue;
  bool valueOptional;
};
// The export's options, in the order of --help.
std::vector<ExportOptionName> ExportOptionNames();
// Checks value as the option's own check on the command line does; "" when
// it is taken, else the same message ("--tone takes hertz ..."). The
// options' combinations are checked by ParseCommandLine.
std::string CheckExportOptionValue(std::string_view name, const std::string& value);

// The text printed by --help, built from the same table as the parser.
std::string UsageText();

// The text printed by --version: name and release version, copyright,
// licence and the absence of warranty.
std::string VersionText();
