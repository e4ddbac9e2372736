// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_job.h"

#include <cmath>
#include <type_traits>

#include "export/export_options.h"
#include "platform/audio/wave_out.h"
#include "text/generators/koch_text.h"

namespace {

using Material = ExportJob::Material;

// The rules of generated practice against a practice text file.
std::string SourceError(const ExportJob& job) {
  // The first broken rule is returned, and an empty string means that none is. Clashes between two
  // sources are tested first, so the later checks can assume there is none when they word their
  // errors.
  const ExportJob::Source& source = job.source;
  const bool material = source.material != Material::kNone;
  const bool generated = job.Generated();
  if (source.random && source.koch) return "give one of --random and --koch";
  if (source.random && material) return "give one of --random and the material (--words, --calls...)";
  // Only contacts are refused here; the other materials may be combined with a Koch lesson.
  if (source.material == Material::kQso && source.koch) {
    return "--qso sends whole contacts, with = and {SK}, which no Koch lesson teaches: give it without "
           "--koch";
  }
  if (generated && !source.file.empty()) {
    // Names the option that clashes with the file. When a material and a Koch lesson are both
    // given, the material is the one named.
    return std::string(source.random ? "--random"
                       : material    ? "the material"
                                     : "--koch") +
           " takes no practice text file";
  }
  if (!source.encoding.empty() && !source.wabun) return "--encoding goes with --wabun";
  if (source.wabun && material) {
    return "--wabun sends kana: it goes with a practice text file, --random or --koch, not with English "
           "words";
  }
  // The limit belongs to the Latin lessons, so a Wabun lesson number is not held to it here.
  if (source.koch && *source.koch > kLastKochLesson && !source.wabun)
    return KochLessonError(std::to_string(*source.koch));
  if (source.wabun && !source.focus.empty())
    return "--focus goes with practice in the Latin code, not --wabun";
  if (material && source.groups) return "--groups goes with --random or --koch groups, not with words";
  // Tested last, so that a more specific mistake is reported first. A file of "-" is not empty and
  // passes as standard input.
  if (!generated && source.file.empty()) {
    return "an export needs a practice text file, - (standard input), --random, --koch or --words";
  }
  return {};
}

// The rules of how much practice is made, and from what.
std::string AmountError(const ExportJob& job) {
  // Applies the same way as SourceError: the first broken rule is returned, or an empty string.
  const ExportJob::Source& source = job.source;
  const bool material = source.material != Material::kNone;
  const bool generated = job.Generated();
  if (!generated && source.count)
    return "--count goes with generated practice: --random, --koch, --words, --calls, --abbreviations or "
           "--qso";
  if (!source.focus.empty() && (material || !generated)) return "--focus goes with --random or --koch";
  // Only the value "newest" depends on a Koch lesson; another focus may also go with random
  // practice.
  if (source.focus == "newest" && !source.koch)
    return "--focus newest goes with --koch (random practice has no newest)";
  if (generated && source.force) return "--force goes with a practice text file";
  if (!generated && source.groups) return "--groups goes with --random or --koch";
  if (!generated && source.minutes)
    return "--minutes goes with generated practice: --random, --koch, --words, --calls, --abbreviations or "
           "--qso";
  if (source.count && source.minutes) return "give one of --count (characters) and --minutes";
  // A seed needs something left to chance: generated practice, noise or band conditions. A
  // practice text file with none of these has nothing for it to vary.
  if (!generated && job.seed && !job.sound.noise && !job.sound.BandConditions()) {
    return "--seed goes with --random, --koch, --words, --noise or the band conditions (--qsb, --qrm...)";
  }
  return {};
}

// Keeps the two scales apart: --speed with --farnsworth counts units per second, --wpm with
// --farnsworth-wpm counts words per minute. --farnsworth without either speed passes, since the
// saved speed may apply.
std::string TimingError(const ExportJob& job) {
  const ExportJob::Timing& timing = job.timing;
  if (timing.rampTo && !timing.rampMinutes) return "--ramp-to goes with --ramp";
  if (timing.speed && timing.wpm)
    return "give one of --speed (units per second) and --wpm (words per minute)";
  if (timing.farnsworth && timing.farnsworthWpm) {
    return "give one of --farnsworth (units per second) and --farnsworth-wpm (words per minute)";
  }
  if (timing.farnsworthWpm && !timing.wpm)
    return "--farnsworth-wpm goes with --wpm (--farnsworth with --speed)";
  if (timing.farnsworth && timing.wpm)
    return "--farnsworth goes with --speed: with --wpm, give --farnsworth-wpm";
  return {};
}

// MP3 at 44,100 samples a second goes no lower than 32 kbit/s; half that
// rate still holds a tone up to 11 kHz.
void SettleLowMp3Rate(ExportJob& job) {
  // Steps in only when the user chose no rate and the bit rate is too low for the usual one but
  // possible at kLowMp3Rate. A bit rate too low for both is left alone and refused by the range
  // check in BitrateAndRateError.
  ExportJob::Output& output = job.output;
  if (output.format == AudioFormat::kMp3 && output.bitrate && !output.sampleRate &&
      *output.bitrate < BitratesOf(output.format).lowest &&
      *output.bitrate >= BitratesOf(output.format, kLowMp3Rate).lowest) {
    // Setting the rate also keeps a second validation of the same job from adding the warning
    // again.
    output.sampleRate = kLowMp3Rate;
    job.warnings.push_back("MP3 at " + std::to_string(*output.bitrate) + " kbit/s is written at " +
                           std::to_string(kLowMp3Rate) + " samples a second (give --rate to choose)");
  }
}

// Can change the job, through SettleLowMp3Rate. A rate the user chose is checked first, because
// the range of bit rates is then looked up for that rate.
std::string BitrateAndRateError(ExportJob& job) {
  ExportJob::Output& output = job.output;
  const std::string name = FormatName(output.format);
  if (output.sampleRate && !AudioFormatTakesRate(output.format, *output.sampleRate)) {
    return "--rate: " + name + " files cannot be written at " + std::to_string(*output.sampleRate) +
           " samples a second (see --help for the rates each format takes)";
  }
  if (!output.bitrate) return {};
  // Has to run before the range is looked up: otherwise 24 kbit/s would be measured against the
  // usual lowest of 32 and refused, even where the lower rate allows it.
  SettleLowMp3Rate(job);
  const BitrateRange range = BitratesOf(output.format, output.sampleRate.value_or(0));
  // A highest of 0 marks a format that takes no bit rate.
  if (range.highest == 0) {
    return "--bitrate goes with MP3 and Opus; " + name +
           " files take none (Ogg Vorbis aims at a quality, WAV and FLAC are lossless)";
  }
  if (*output.bitrate < range.lowest || *output.bitrate > range.highest) {
    const std::string at =
        output.sampleRate ? " at " + std::to_string(*output.sampleRate) + " samples a second" : "";
    return "--bitrate of " + name + at + " takes " + std::to_string(range.lowest) + " to " +
           std::to_string(range.highest) + " kbit/s, not " + std::to_string(*output.bitrate);
  }
  return {};
}

// After the MP3 rule: the rate the tone is written at.
std::string ToneError(const ExportJob& job) {
  if (!job.sound.tone) return {};
  // Without a chosen rate, the file is taken to be written at kWaveSampleRate.
  const uint32_t rate = job.output.sampleRate.value_or(kWaveSampleRate);
  // Exactly half is still allowed: at 22,050 samples a second a tone of 11,025 Hz passes and
  // 11,026 Hz is refused.
  if (*job.sound.tone * 2 <= rate) return {};
  return "--tone of " + std::to_string(*job.sound.tone) + " Hz is above half of the file's " +
         std::to_string(rate) + " samples a second (" + std::to_string(rate / 2) +
         " Hz), where it would fold back to another tone: give a lower --tone or a higher --rate";
}

}  // namespace

// Checks the options against each other without changing the job or looking at the format's rates.
// Returns the first error, or an empty string.
std::string ValidateOptions(const ExportJob& job) {
  if (job.output.chapterMinutes > 0 && job.output.path == "-") {
    return "--chapter writes files named after OUT, not standard output";
  }
  if (job.sound.speakPause && !job.sound.speak) return "--speak-pause goes with --speak";
  if (job.sound.speakBefore && !job.sound.speak) return "--speak-before goes with --speak";
  // The list is built before the loop starts, so all three functions run even when the first finds
  // an error. Each must therefore cope with a job that an earlier one refuses; their order only
  // decides which error is said.
  for (const std::string& error : {SourceError(job), AmountError(job), TimingError(job)}) {
    if (!error.empty()) return error;
  }
  // An empty key path is no clash, even when the output path is empty too, as for a course's files
  // before the build names them.
  if (!job.key.path.empty() && job.key.path == job.output.path) {
    return "--key names the recording itself: give the answer key a file of its own";
  }
  // TimingError has already refused a job with both speeds. With neither, the order of speeds is
  // not checked here; SpeedOrderError takes the speed as an argument, so the saved one can be
  // checked by calling it directly.
  if (job.timing.wpm) return SpeedOrderError(job, *job.timing.wpm);
  return job.timing.speed ? SpeedOrderError(job, *job.timing.speed) : std::string();
}

std::string ValidateFormat(ExportJob& job) {
  // The bit rate comes first because it may lower the sample rate. A tone of 12,000 Hz fits 44,100
  // samples a second but not half of that, so ToneError must see the settled rate.
  if (std::string error = BitrateAndRateError(job); !error.empty()) return error;
  return ToneError(job);
}

// The options are checked first, so a job refused for them comes back unchanged. A job that passes
// may have gained a sample rate and a warning.
std::string Validate(ExportJob& job) {
  if (std::string error = ValidateOptions(job); !error.empty()) return error;
  return ValidateFormat(job);
}

// Checks that Farnsworth spacing is slower than speed and that a ramp ends above it. Whether --wpm
// is set decides the unit of speed, the limits and the default end of the ramp.
std::string SpeedOrderError(const ExportJob& job, uint32_t speed) {
  const ExportJob::Timing& timing = job.timing;
  if (timing.wpm) {
    const std::string speedText = std::to_string(speed) + " WPM";
    // Equal is refused too: with --wpm 20, an effective speed of 19 passes and 20 does not.
    if (timing.farnsworthWpm && *timing.farnsworthWpm >= speed) {
      return kFarnsworthWpmRange.Error("farnsworth-wpm", std::to_string(*timing.farnsworthWpm),
                                       ", below --wpm " + speedText);
    }
    // The default end is checked like a given one, so --ramp alone fails when the speed already
    // reaches it. The error then says that the number is the default, as the user never typed it.
    // At kMaxWpm no ramp can pass.
    const uint32_t rampTo = timing.rampTo.value_or(kDefaultRampToWpm);
    if (timing.rampMinutes && (rampTo <= speed || rampTo > kMaxWpm)) {
      return "--ramp-to takes words per minute up to " + std::to_string(kMaxWpm) +
             " with --wpm, above --wpm " + speedText + ", not '" + std::to_string(rampTo) + "'" +
             (timing.rampTo ? "" : " (the default)");
    }
    return {};
  }
  // Without --speed or --wpm the number came from the caller, so the message calls it the saved
  // speed.
  const std::string speedText = std::to_string(speed) + (timing.speed ? "" : " (the saved speed)");
  if (timing.farnsworth && *timing.farnsworth >= speed) {
    return kFarnsworthRange.Error("farnsworth", std::to_string(*timing.farnsworth),
                                  ", below the speed " + speedText);
  }
  const uint32_t rampTo = timing.rampTo.value_or(kDefaultRampTo);
  // Whole gets the number as text, so the range that words the error also decides whether the
  // number fits.
  if (timing.rampMinutes && (rampTo <= speed || !kRampToRange.Whole(std::to_string(rampTo)))) {
    return kRampToRange.Error("ramp-to", std::to_string(rampTo), ", above the speed " + speedText) +
           (timing.rampTo ? "" : " (the default)");
  }
  return {};
}

uint32_t WordSpaceUnits(const ExportJob& job) {
  // In the PARIS standard a word is 50 units long, including a word space of 7. With --wpm the
  // space must be 7 for the speed to come out right; an explicit word space overrides either
  // default.
  constexpr uint32_t kParisWordSpaceUnits = 7;
  if (job.timing.wordSpace) return *job.timing.wordSpace;
  return job.timing.wpm ? kParisWordSpaceUnits : PracticeTiming::kWindowWordSpaceUnits;
}

// Expects a job that passed validation, and a speed in words per minute if --wpm is set, else in
// units per second.
PracticeTiming TimingOf(const ExportJob& job, uint32_t speed) {
  PracticeTiming timing;
  timing.speed = speed;
  // 0 means no Farnsworth spacing. Only the option of the scale in use is read.
  timing.spacingSpeed =
      job.timing.wpm ? job.timing.farnsworthWpm.value_or(0) : job.timing.farnsworth.value_or(0);
  if (job.timing.wpm) timing.unit = PracticeTiming::Unit::kWordsPerMinute;
  timing.wordSpaceUnits = WordSpaceUnits(job);
  // Seconds become samples at kWaveSampleRate, not at the output's own rate: a lead-in of 0.5 is
  // half of kWaveSampleRate.
  timing.leadInSamples = static_cast<uint64_t>(std::llround(job.timing.leadIn * kWaveSampleRate));
  if (job.timing.rampMinutes) {
    // Minutes to samples: 2 minutes are 120 times kWaveSampleRate. Without a ramp, both ramp
    // fields keep their initial values.
    timing.rampPeriod = static_cast<uint64_t>(std::llround(*job.timing.rampMinutes * 60 * kWaveSampleRate));
    // These defaults must match those in SpeedOrderError, or a ramp would end at a speed that was
    // never checked.
    timing.rampTo = job.timing.rampTo.value_or(job.timing.wpm ? kDefaultRampToWpm : kDefaultRampTo);
  }
  return timing;
}

// The strings fill MaterialNames by position, so their order must follow its fields. kNone gives
// an empty set of names.
MaterialNames NamesOf(ExportJob::Material material) {
  switch (material) {
    case Material::kWords:
      return {"--words", "words", "Sorvane common words"};
    case Material::kAbbreviations:
      return {"--abbreviations", "abbreviations", "Sorvane abbreviations"};
    case Material::kCalls:
      return {"--calls", "calls", "Sorvane callsigns"};
    case Material::kQso:
      return {"--qso", "qso", "Sorvane contacts"};
    case Material::kNone:
      break;
  }
  return {};
}

std::string ExtensionList() {
  std::string list;
  for (const AudioFormatName& name : SupportedAudioFormats()) {
    if (!list.empty()) list += ", ";
    list += name.extension;
  }
  return list;
}

// "mp3" and ".mp3" both become "name.mp3", so the dot is optional.
std::optional<AudioFormat> FormatForExtension(const std::string& extension) {
  // A name that is only an extension (".mp3") has none: the name needs a stem.
  return AudioFormatForPath("name" + (extension.starts_with('.') ? extension : "." + extension));
}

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

namespace {

// Adds one "name=value" line, or nothing for an unset option, so unset and set to 0 stay distinct.
// Numbers go through std::to_string: true gives 1, and a double of 0.5 gives 0.500000.
template <typename T>
void Describe(std::string& text, std::string_view name, const std::optional<T>& value) {
  if (!value) return;
  text += name;
  text += '=';
  // The choice must be made at compile time, since std::to_string does not accept a string.
  if constexpr (std::is_same_v<T, std::string>) {
    text += *value;
  } else {
    text += std::to_string(*value);
  }
  text += '\n';
}

// For plain fields, which get a line even when 0 or empty. The overload for optionals must stay
// declared above, so that the call below finds it and does not come back to this one.
template <typename T>
void Describe(std::string& text, std::string_view name, const T& value) {
  Describe(text, name, std::optional<T>(value));
}

}  // namespace

// Equal settings give equal text. The output path, key path and warnings are left out, so the
// place a job is written to makes no difference. Renaming or reordering a line changes the text of
// every job that has it, and with it any hash or comparison made from it.
std::string ExportJobText(const ExportJob& job) {
  std::string text;
  const ExportJob::Source& source = job.source;
  // Only the path is written; a change inside the file does not show in this text.
  Describe(text, "file", source.file);
  Describe(text, "random", source.random);
  Describe(text, "koch", source.koch);
  // The enum's number is written, so reordering the materials would change the text; the same
  // holds for the format below.
  Describe(text, "material", static_cast<int>(source.material));
  Describe(text, "word-list", source.wordList);
  Describe(text, "wabun", source.wabun);
  Describe(text, "encoding", source.encoding);
  Describe(text, "force", source.force);
  Describe(text, "count", source.count);
  Describe(text, "groups", source.groups);
  Describe(text, "minutes", source.minutes);
  Describe(text, "focus", source.focus);
  Describe(text, "repeat", source.repeat);
  const ExportJob::Timing& timing = job.timing;
  Describe(text, "speed", timing.speed);
  Describe(text, "wpm", timing.wpm);
  Describe(text, "farnsworth", timing.farnsworth);
  Describe(text, "farnsworth-wpm", timing.farnsworthWpm);
  Describe(text, "word-space", timing.wordSpace);
  Describe(text, "lead-in", timing.leadIn);
  Describe(text, "ramp", timing.rampMinutes);
  Describe(text, "ramp-to", timing.rampTo);
  const ExportJob::Sound& sound = job.sound;
  Describe(text, "tone", sound.tone);
  Describe(text, "edges", sound.edges);
  Describe(text, "noise", sound.noise);
  Describe(text, "qsb-period", sound.qsbPeriod);
  Describe(text, "qsb-depth", sound.qsbDepth);
  Describe(text, "qrm", sound.qrm);
  Describe(text, "qrn", sound.qrn);
  Describe(text, "chirp", sound.chirp);
  Describe(text, "pitch-drift", sound.pitchDrift);
  Describe(text, "fist", sound.fist);
  Describe(text, "speak", sound.speak);
  Describe(text, "speak-pause", sound.speakPause);
  Describe(text, "speak-before", sound.speakBefore);
  Describe(text, "format", static_cast<int>(job.output.format));
  Describe(text, "chapter", job.output.chapterMinutes);
  Describe(text, "bitrate", job.output.bitrate);
  // Validation can fill in the rate for a low MP3 bit rate, so the text taken before it may lack a
  // line that the text taken after it has.
  Describe(text, "rate", job.output.sampleRate);
  Describe(text, "title", job.tags.title);
  Describe(text, "seed", job.seed);
  return text;
}
