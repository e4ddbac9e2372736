// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/audio_file.h"
#include "render/practice_timing.h"

// One export: where its practice text comes from, how it is timed and
// sounded, the files it writes, their tags and answer keys. The command line
// and the course builder fill it; RunExport carries it out. Unset optionals
// take the saved settings (speed, tone) or the defaults their comments give.
struct ExportJob {
  // Practice material from a generator: words (of Source::wordList when
  // given), abbreviations, callsigns or whole contacts.
  enum class Material { kNone, kWords, kAbbreviations, kCalls, kQso };

  // The text: a practice text file, standard input ("-"), or generated
  // practice (random or Koch groups, or a material).
  struct Source {
    std::string file;  // empty for generated practice
    bool random = false;
    std::optional<uint32_t> koch{};  // a Koch lesson, 2 to 40 (52 for Wabun)
    Material material = Material::kNone;
    std::string wordList;
    bool wabun = false;    // the text is kana, sent in Wabun
    std::string encoding;  // of a Wabun file, an iconv name; empty: UTF-8 or Shift-JIS as found
    bool force = false;    // a file that does not look like text is sent anyway
    // How much generated practice: characters, or groups filling minutes;
    // groups of exactly this many characters.
    std::optional<uint32_t> count{};
    std::optional<uint32_t> groups{};
    std::optional<double> minutes{};
    // "newest", "weak" or the characters to lean on (learn/focus.h); empty
    // for none.
    std::string focus;
    uint32_t repeat = 1;  // each word or group sent this many times
  };

  // The timing as asked for: units per second (--speed) or PARIS words per
  // minute, Farnsworth spacing in the same unit, the word space, the lead-in
  // and a speed ramp (one step every rampMinutes, up to rampTo).
  struct Timing {
    std::optional<uint32_t> speed{};
    std::optional<uint32_t> wpm{};
    std::optional<uint32_t> farnsworth{};
    std::optional<uint32_t> farnsworthWpm{};
    std::optional<uint32_t> wordSpace{};
    double leadIn = 1;  // seconds
    std::optional<double> rampMinutes{};
    std::optional<uint32_t> rampTo{};
  };

  // The tone and what shapes it: soft edges, band noise, band conditions, a
  // human hand, spoken answers.
  struct Sound {
    std::optional<uint32_t> tone{};  // hertz
    std::optional<double> edges{};   // milliseconds; unset: EdgeMilliseconds
    std::optional<double> noise{};   // decibels of the tone over the noise
    std::optional<double> qsbPeriod{};
    std::optional<double> qsbDepth{};
    uint32_t qrm = 0;
    std::optional<double> qrn{};
    std::optional<double> chirp{};
    std::optional<double> pitchDrift{};
    std::optional<double> fist{};        // percent
    std::optional<std::string> speak{};  // the espeak-ng voice of spoken answers
    std::optional<double> speakPause{};  // seconds; unset: 1
    bool speakBefore = false;

    // Any of the band conditions or the hand: they need the tone worked out
    // from the sine, in 16-bit samples.
    bool BandConditions() const { return qsbDepth || qrm > 0 || qrn || chirp || pitchDrift || fist; }
  };

  // The recording: a file, "-" (standard output), a FIFO or a device, cut
  // into chapters of about chapterMinutes when not 0.
  struct Output {
    std::string path;
    AudioFormat format = AudioFormat::kWav;
    uint32_t chapterMinutes = 0;
    std::optional<uint32_t> bitrate{};     // kilobits per second of MP3 or Opus
    std::optional<uint32_t> sampleRate{};  // samples per second; unset: 44100
  };

  // The tags of the files: a title (else one from the text), and for a
  // course its album and track.
  struct Tags {
    std::optional<std::string> title{};
    std::string album;
    uint32_t track = 0;
  };

  // The answer key beside the recording, a plain-text one beside that (a
  // course's), and whether generated text is printed on a terminal too.
  struct Key {
    std::string path;
    std::string plainPath;
    bool print = false;
  };

  Source source;
  Timing timing;
  Sound sound;
  Output output;
  Tags tags;
  Key key;
  // The seed of generated practice and of noise; unset: by chance (the
  // noise's own fixed seed).
  std::optional<uint32_t> seed{};
  // What is allowed but likely a slip, said before the export ("--wav writes
  // WAV into 'a.mp3'").
  std::vector<std::string> warnings;

  // Practice made by chance rather than read from a file.
  bool Generated() const { return source.random || source.koch || source.material != Material::kNone; }
};

// The highest tone an export takes: half the sample rate. Above it the
// samples would fold back to a lower tone.
inline constexpr uint32_t kMaxExportTone = 22050;

// The speed a ramp stops at unless told: the fastest speed the settings
// offer.
inline constexpr uint32_t kDefaultRampTo = 30;
inline constexpr uint32_t kDefaultRampToWpm = 36;  // 30 units per second

// The speeds in words per minute an export takes. At the slowest, the marks
// of the longest character fill less than half the sounder's 10-second
// buffer (its gaps may take more buffers).
inline constexpr uint32_t kMinWpm = 5;
inline constexpr uint32_t kMaxWpm = 300;
inline constexpr uint32_t kMinFarnsworthWpm = 2;

// The rate an MP3 bitrate under MPEG-1's lowest asks for.
inline constexpr uint32_t kLowMp3Rate = 22050;

// Checks the options of job together (each was checked alone as it was set)
// and settles what follows from them: an MP3 bitrate under 32 kbit/s with
// no rate picks kLowMp3Rate, with a warning. Returns why they do not go
// together, worded for the user with the options' long names, or "".
// ValidateOptions holds the rules that need no format (the text, timing,
// sound, chapters and key), ValidateFormat those of the format (bitrate,
// rate, tone); Validate is both.
std::string Validate(ExportJob& job);
std::string ValidateOptions(const ExportJob& job);
std::string ValidateFormat(ExportJob& job);

// "wav, flac, ogg, opus, mp3" for this build; a format by its extension
// ("mp3", ".MP3"); its name in a message ("Ogg Vorbis").
std::string ExtensionList();
std::optional<AudioFormat> FormatForExtension(const std::string& extension);
std::string FormatName(AudioFormat format);

// Why the speeds of an export that starts at speed (units per second, or
// WPM) do not fit together (Farnsworth not below it, the ramp's end not
// above it), or "". Validate checks a given speed; the export checks the
// saved speed.
std::string SpeedOrderError(const ExportJob& job, uint32_t speed);

// The word space of job: as given, else PARIS's standard 7 units with WPM
// (so that 20 WPM is 20 words of 50 units a minute), else the window's 10.
uint32_t WordSpaceUnits(const ExportJob& job);

// The timing of job's recording at speed (in job's unit).
PracticeTiming TimingOf(const ExportJob& job, uint32_t speed);

// What each practice material is called: its option, its kind in the
// lesson note of a key, and the title of its files. All empty for none.
struct MaterialNames {
  std::string_view option;
  std::string_view kind;
  std::string_view title;
};
MaterialNames NamesOf(ExportJob::Material material);

// Everything job asks of its text and sound, one "name=value" a line in a
// fixed order, without where its files go: the same text for the same
// recording (a course's hash of what made a file).
std::string ExportJobText(const ExportJob& job);

// "--koch takes a lesson from 2 to 40 (52 with --wabun), not 'VALUE'".
std::string KochLessonError(const std::string& value);
