// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/audio/wave_out.h"
#include "platform/files/audio_file.h"
#include "render/answer_key.h"
#include "render/fist.h"
#include "render/speech.h"
#include "text/generators/koch_text.h"
#include "text/pellaton_doc.h"
#include "text/wabun.h"

namespace {

using Style = NumberRange::Style;

// The shortest decimal that reads back as value: "0.1", "600", "-10".
std::string NumberText(double value) {
  // The shortest round-trip form of a double takes at most 24 characters, as in
  // -1.7976931348623157e+308, so 32 bytes hold any value and the empty string below is only a
  // fallback.
  char buffer[32];
  // This overload of to_chars takes the shorter of plain and scientific notation. 600 prints as
  // "600" because "6e+02" is longer, but 100000 would print as "1e+05", so look at the printed
  // form before showing a range with a large round bound. The locale plays no part: the decimal
  // point is a dot everywhere.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the string is built from the two ends and not from the
  // buffer alone.
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Wabun has more lessons than the Latin code: whether the lesson is one of
// its own is known once every option is read (Validate).
constexpr NumberRange kKochRange{kFirstKochLesson, kLastKochLesson, true, "a lesson", Style::kFrom, ""};
// Used in three places: as the range the --wabun texts show, as the second range of the --koch
// texts, and in ApplyKoch, where its upper end widens what is taken.
constexpr NumberRange kWabunKochRange{kFirstKochLesson, kLastWabunLesson, true, "a lesson", Style::kFrom, ""};
// The two parts of --qsb each have a range of their own. ApplyQsb checks against these constants
// and the table row shows the same ones, so a changed limit reaches the check, the error message
// and the help together.
constexpr NumberRange kQsbPeriod{1, 600, false, "seconds", Style::kFrom, ""};
// A depth of exactly 1 or 40 is taken, since both ends of a NumberRange belong to it.
constexpr NumberRange kQsbDepth{1, 40, false, "decibels", Style::kFrom, ""};

// Like the other Apply functions here, this returns "" when the value was taken and otherwise the
// message for the user. The table holds it as the option's Special binder, and ApplyExportOption
// calls it with the job and the text given.
std::string ApplyFormat(ExportJob& job, const std::string& value) {
  const std::optional<AudioFormat> format = FormatForExtension(value);
  // The job keeps the format it had when the value is refused. The list in the message comes from
  // ExtensionList, so no second list of formats has to be kept here.
  if (!format) return "--format takes one of " + ExtensionList() + ", not '" + value + "'";
  job.output.format = *format;
  return {};
}

// Sets the one material a job may have, for ApplyWords and each ApplyMaterial. kNone doubles as
// "not chosen yet", so a second material is refused whichever comes first, and so is the same
// option given twice.
std::string SetMaterial(ExportJob& job, ExportJob::Material material) {
  if (job.source.material != ExportJob::Material::kNone) {
    // The message names the material that came second and was refused, not the one already in the
    // job.
    return "give one of --words, --abbreviations, --calls and --qso, not also " +
           std::string(NamesOf(material).option);
  }
  // Any material other than kNone also makes ExportJob::Generated true, so from here on the job
  // counts as generated practice with no file of its own.
  job.source.material = material;
  return {};
}

// LIST may be left out: an empty value is stored as an empty wordList, which stands for the
// built-in words. The list is not opened here, so a missing or empty file does not show up at this
// point.
std::string ApplyWords(ExportJob& job, const std::string& value) {
  job.source.wordList = value;
  return SetMaterial(job, ExportJob::Material::kWords);
}

// A material without a value of its own.
template <ExportJob::Material kMaterial>
std::string ApplyMaterial(ExportJob& job, const std::string& /*value*/) {
  // The material is a template argument because a table row holds a function that gets only the
  // job and the value. Each instantiation is such a function with its material fixed, so the three
  // rows without a value need no wrappers of their own.
  return SetMaterial(job, kMaterial);
}

// Takes an encoding by name only; whether the text really is in that encoding cannot be told
// before the file is read. That it belongs to a --wabun text is not checked here either, since
// --wabun may come later on the command line.
std::string ApplyEncoding(ExportJob& job, const std::string& value) {
  // The tests run from left to right, so IsKnownEncoding sees only names of 1 to 40 bytes. An
  // empty name has to be refused: in the job it means that the encoding is found from the text, so
  // storing it would look as if the option had not been given.
  if (value.empty() || value.size() > 40 || !IsKnownEncoding(value))
    return "--encoding takes the name of a text encoding iconv knows (SHIFT_JIS, EUC-JP, ...), not '" +
           value + "'";
  job.source.encoding = value;
  return {};
}

// Takes any lesson that exists in either code, because --wabun may follow --koch on the command
// line. With the ranges ending at 40 and 52, "45" is stored here although the Latin code has no
// such lesson, and "53" is refused at once.
std::string ApplyKoch(ExportJob& job, const std::string& value) {
  // A copy, so that the shared constant keeps the Latin range that the help text and
  // KochLessonError show. Only the upper end is raised; both ranges start at kFirstKochLesson.
  NumberRange accepted = kKochRange;
  accepted.highest = std::max(kKochRange.highest, kWabunKochRange.highest);
  // Whole gives an empty optional for a refused text, so a bad value also clears a lesson set
  // earlier. The test on the next line relies on that.
  job.source.koch = accepted.Whole(value);
  if (!job.source.koch) return KochLessonError(value);
  return {};
}

// The range goes by the unit of the speed, which may come later: the speed
// it must pass is checked with the speeds (SpeedOrderError).
std::string ApplyRampTo(ExportJob& job, const std::string& value) {
  // Widened for the same reason as in ApplyKoch: the number may turn out to be words per minute.
  // With --wpm still to come, "200" has to pass here, and the upper end becomes kMaxWpm, 300,
  // unless the range already goes higher.
  NumberRange accepted = kRampToRange;
  accepted.highest = std::max<double>(kRampToRange.highest, kMaxWpm);
  // Only the outer limits are settled at this point. A ramp end that is not above the starting
  // speed, such as 15 with a speed of 20, is stored without a message.
  job.timing.rampTo = accepted.Whole(value);
  if (!job.timing.rampTo) {
    // The error is worded from the unwidened range, so the user reads the limits in units per
    // second first. The words-per-minute limit follows in the note, which takes the place of the
    // range's own note.
    return kRampToRange.Error(
        "ramp-to", value,
        ", above --speed (or words per minute up to " + std::to_string(kMaxWpm) + ", above --wpm)");
  }
  return {};
}

// Refuses a key whose ending names no known kind of key before any work is done on the recording.
std::string ApplyKey(ExportJob& job, const std::string& value) {
  // Only whether there is a format matters here, and the result is dropped. ExportJob::Key has no
  // field for it, so the path stays the one place that says which kind of key is written.
  if (!KeyFormatForPath(value)) {
    return std::string("--key takes a file ending in ") + KeyExtensionList() + ", not '" + value + "'";
  }
  job.key.path = value;
  return {};
}

// Splits PERIOD,DEPTH at the first comma: "10,20" gives a period of 10 seconds and a depth of 20
// decibels. Anything after a second comma fails, because "20,5" is not read as one decimal. Spaces
// around the comma are refused too.
std::string ApplyQsb(ExportJob& job, const std::string& value) {
  const size_t comma = value.find(',');
  // Built before the parsing because two exits return it. For "700,20" it reads: --qsb takes
  // PERIOD,DEPTH: seconds from 1 to 600 and decibels from 1 to 40, not '700,20'.
  const std::string why = "--qsb takes PERIOD,DEPTH: " + std::string(kQsbPeriod.unit) + " from " +
                          kQsbPeriod.Text() + " and " + std::string(kQsbDepth.unit) + " from " +
                          kQsbDepth.Text() + ", not '" + value + "'";
  // This test must come before the two substr calls. With no comma, comma is npos and comma + 1
  // wraps to 0, so both parts would be the whole text, and a plain "10" would pass as a period of
  // 10 with a depth of 10.
  if (comma == std::string::npos) return why;
  // Both fields are written before the result is judged. After "700,20" the period is unset while
  // the depth holds 20, so the returned message, and not the fields, tells whether the option was
  // taken.
  job.sound.qsbPeriod = kQsbPeriod.Decimal(value.substr(0, comma));
  job.sound.qsbDepth = kQsbDepth.Decimal(value.substr(comma + 1));
  // Both parts have to be good. Testing the optionals asks whether a number is there, not whether
  // it differs from zero.
  return job.sound.qsbPeriod && job.sound.qsbDepth ? std::string() : why;
}

// Having a value in speak is what turns spoken answers on, so a bare --speak must still store a
// name, and the default voice fills in. Whether espeak-ng has the voice named is not asked here.
std::string ApplySpeak(ExportJob& job, const std::string& value) {
  job.sound.speak = value.empty() ? SpeechVoice::kDefaultVoice : value;
  return {};
}

std::string ApplyTitle(ExportJob& job, const std::string& value) {
  // An unset title means that one is made from the text, so an empty title would be a third state:
  // set, yet with nothing to show. It is refused instead.
  if (value.empty()) return "--title needs a text";
  job.tags.title = value;
  return {};
}

// Stores the text as given: newest, weak and a set of characters share the one string, and nothing
// here tells them apart. Whether the lesson has the characters is not checked at this point, since
// --koch may still follow.
std::string ApplyFocus(ExportJob& job, const std::string& value) {
  // Empty is refused because an empty focus in the job means none was asked for. Blanks, line ends
  // and braces are refused anywhere in the value, so neither "K M" nor "{SK}" passes, while "KM"
  // does.
  if (value.empty() || value.find_first_of(" \t\n\r{}") != std::string::npos) {
    return "--focus takes newest, weak or the characters to lean on, not '" + value + "'";
  }
  job.source.focus = value;
  return {};
}

// The help column of --help is 22 characters in: each text is wrapped to 56.
const ExportOption kOptions[] = {
    {"format", "EXT", false, std::nullopt, std::nullopt,
     "the format of --export: one of the extensions below",
     R"roff(The format of
.BR \-\-export :
.BR wav ,
.BR flac ,
.BR ogg ,
.B opus
or
.BR mp3 .
It wins over the extension of
.IR OUT .)roff",
     ApplyFormat},
    {"random", "", false, std::nullopt, std::nullopt,
     "render one fill of random practice text (1,000 characters, or --count) and print that text, the answer "
     "key, on standard output (on standard error when the recording goes there)",
     R"roff(Render one fill of random practice text (1,000 characters, or
.BR \-\-count )
in the saved character classes, and print that text, the answer key, on
standard output (on standard error when the recording itself goes to
standard output).
Where that is a terminal, a line says where the key is instead, so that the
learner hears the lesson before reading its answers; the generated practice
of the options below does the same.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> bool& { return j.source.random; }}},
    {"words", "LIST", true, std::nullopt, std::nullopt,
     "render common English words (about 1,000 built in) or the words of LIST, one per line, drawn by "
     "chance; the text is printed as with --random",
     R"roff(Render words drawn at random from about a thousand of the most frequent
English words, or from the lines of the file
.IR LIST ,
and print the text as
.B \-\-random
does.)roff",
     ApplyWords},
    {"wabun", "", false, kWabunKochRange, std::nullopt,
     "read the practice text file as kana and send it in Wabun, the Japanese Morse code; with --random or "
     "--koch, make kana groups",
     R"roff(Read
.I FILE
as kana (hiragana, katakana, half-width katakana; UTF-8) and send it in
Wabun, the Japanese Morse code of the Radio Station Operating Rules of
Japan: voiced kana as the kana and the voiced mark, small kana full size,
{ホレ} and {ラタ} as the opening and closing signals, digits in the
international code. A text with Latin letters is refused. The text is
UTF-8, or Shift-JIS when it is no UTF-8. With
.B \-\-random
it makes groups of the 47 kana of the iroha and ン; with
.BI \-\-koch= N
({range}) groups of Wabun lesson
.IR N ,
the first
.I N
signs of the order
ノ ン イ ト シ カ タ ニ ル テ ス ナ ウ ハ マ コ オ ヨ キ ク ラ リ レ モ サ ツ
ア ケ ヤ ロ セ ホ ミ チ エ メ ワ ソ ネ ヒ フ ユ ヘ ム ヌ ヲ ゛ ゜ ー 、 ヰ ヱ.
The order is Sorvane's own, made as Koch's is: common kana first, each new
sign unlike the last few, the marks after the kana, ヰ and ヱ last (no
Koch order for Wabun was found published).)roff",
     ExportOption::Binder{+[](ExportJob& j) -> bool& { return j.source.wabun; }}},
    {"encoding", "NAME", false, std::nullopt, std::nullopt,
     "the encoding of a --wabun text (SHIFT_JIS, EUC-JP...; default UTF-8, or Shift-JIS when it is no UTF-8)",
     R"roff(The encoding of a
.B \-\-wabun
text, any name iconv knows (EUC-JP, ISO-2022-JP, SHIFT_JIS).)roff",
     ApplyEncoding},
    {"abbreviations", "", false, std::nullopt, std::nullopt, "the same with CW abbreviations and Q codes",
     R"roff(The same with the CW abbreviations and Q codes of everyday contacts.)roff",
     ApplyMaterial<ExportJob::Material::kAbbreviations>},
    {"calls", "", false, std::nullopt, std::nullopt,
     "the same with callsigns by ITU prefix, weighted as heard on the air, now and then /P, /M, /QRP or a "
     "visited country's prefix",
     R"roff(The same with callsigns by the ITU's prefix allocations, weighted by how
often each country is heard, now and then with /P, /M, /QRP or a visited
country's prefix.)roff",
     ApplyMaterial<ExportJob::Material::kCalls>},
    {"qso", "", false, std::nullopt, std::nullopt,
     "the same with whole contacts between two stations: calls, RST, name, QTH, rig, antenna, weather, 73",
     R"roff(The same with whole contacts between two stations, one over per line: call,
answer, RST, name, QTH, perhaps rig, antenna, weather and age, 73 and {SK}.
With
.BI \-\-koch= N
the words and calls keep to the lesson's characters;
.B \-\-qso
takes no Koch lesson.)roff",
     ApplyMaterial<ExportJob::Material::kQso>},
    {"speed", "N", false, NumberRange{3, 255, true, "units per second", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "units per second, {range} (default: the saved speed); the window's 30, 20, 15, 10, 7 and 5 are\n36, "
     "24, 18, 12, 8.4 and 6 WPM of 50-unit PARIS",
     R"roff(Units per second, {range}, as the window counts its speed: a unit is
44100 /
.I N
samples, and a word gap 10 units.
The default is the saved speed.
In words per minute of the 50-unit word PARIS the window's speeds 30, 20,
15, 10, 7 and 5 are 36, 24, 18, 12, 8.4 and 6 WPM (with its word gap of 10
units, PARIS takes 53 units: 20 units per second send it 22.6 times a
minute).)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.timing.speed; }}},
    {"wpm", "N", false,
     NumberRange{kMinWpm, kMaxWpm, true, "words per minute", NumberRange::Style::kFrom, ""}, std::nullopt,
     "the speed in words per minute instead, {range}: a unit of 1.2/N s (PARIS is 50 units with "
     "--word-space=7); not with --speed",
     R"roff(The character speed in words per minute instead, {range}: a unit of
1.2 /
.I N
seconds.
A unit that is no whole number of samples (4070.77 at 13 WPM) is kept
exact: the marks of each character take the unit to the nearest sample,
and every gap after a character or a word ends on the sample nearest its
exact end, so the timing never drifts.
Not with
.BR \-\-speed .
PARIS, with its word gap of 7 units (the default with
.BR \-\-wpm ),
comes
.I N
times a minute.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.timing.wpm; }}},
    {"tone", "HZ", false,
     NumberRange{1, kMaxExportTone, true, "hertz", NumberRange::Style::kFrom,
                 " (half the sample rate; a higher tone would fold back)"},
     std::nullopt, "tone in hertz, {range} (default: the saved tone)",
     R"roff(The tone in hertz, {range} (half the sample rate; a higher tone would
fold back to a lower one).
The default is the saved tone, used as it is.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.sound.tone; }}},
    {"farnsworth", "N", false, kFarnsworthRange, std::nullopt,
     "Farnsworth timing: the gaps after characters and words at N units per second, {range} and below "
     "--speed; the characters keep --speed",
     R"roff(Farnsworth timing: the marks and the gaps inside each character stay at
.BR \-\-speed ,
while the gap after each character (3 units, or 1 after
.BR < )
and the units of each space or line end are timed in units of
.I N
per second: {range}, and below the speed.
Not with
.BR \-\-wpm .)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.timing.farnsworth; }}},
    {"farnsworth-wpm", "N", false, kFarnsworthWpmRange, std::nullopt,
     "Farnsworth timing with --wpm: an effective N WPM, {range} and below --wpm, the gaps stretched by the "
     "ARRL formula; not with --farnsworth",
     R"roff(Farnsworth timing with
.BR \-\-wpm ,
by the ARRL's formula: an effective speed of
.I N
words per minute, {range} and below
.BR \-\-wpm .
The time PARIS takes at
.IR N ,
less its 31 units of marks and gaps inside characters at the character
speed
.IR C ,
is spread over its 19 units of gaps after characters and words: a spacing
unit of (60\ C\ \-\ 37.2\ N)\ /\ (19\ C\ N) seconds.
Not with
.BR \-\-farnsworth .)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.timing.farnsworthWpm; }}},
    {"word-space", "UNITS", false, NumberRange{5, 50, true, "units", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "units from a word's last mark to the next word, {range}, of the gaps' speed (default 7, PARIS's, with "
     "--wpm; 10, the window's, with --speed)",
     R"roff(The word gap, from a word's last mark to the next word's first, in units of
the gaps' speed: {range}.
The default is PARIS's 7 with
.BR \-\-wpm ,
and the window's 10 with
.BR \-\-speed .)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.timing.wordSpace; }}},
    {"koch", "N", false, kKochRange, kWabunKochRange,
     "render Koch lesson N, {range}: random groups of 5 of the first N characters of the Koch order "
     "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X', and print the text as --random does; with --wabun, lesson N "
     "of Wabun, {range2}, in the order the manual gives",
     R"roff(Render Koch lesson
.IR N ,
{range}: groups of five characters drawn at random from the first
.I N
characters of the Koch order
.BR "K M U R E S N A P T L W I . J Z F O Y , V G 5 Q 9 2 H 3 8 B ? 4 7 C 1 D 6 0 X '" ,
parted by single spaces, and print the text as
.B \-\-random
does.)roff",
     ApplyKoch},
    {"count", "C", false,
     NumberRange{1, CPellatonDoc::kMaxTextLength, true, "characters", NumberRange::Style::kFrom, ""},
     std::nullopt, "characters of --random or --koch in all, spaces included, {range} (default: 1,000)",
     R"roff(How many characters
.B \-\-random
or
.B \-\-koch
renders in all, the spaces between groups included: {range}.
The default is 1,000.
The last group may be cut short.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.source.count; }}},
    {"groups", "N", false, NumberRange{1, 50, true, "characters", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "groups of exactly N characters, {range}, for --random or --koch (default: --random's groups of 1 to 36 "
     "by chance, --koch's of 5)",
     R"roff(Groups of exactly
.I N
characters, {range}, for
.B \-\-random
or
.BR \-\-koch ,
parted by single spaces.
Without it
.B \-\-koch
makes groups of five and
.B \-\-random
the window's groups of 1 to 36 characters, each ended by a space drawn at
random.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.source.groups; }}},
    {"minutes", "M", false, NumberRange{0.1, 600, false, "minutes", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "as many groups as fill M minutes, {range}, at the timing chosen, lead-in included; the last group "
     "whole; not with --count",
     R"roff(Instead of
.BR \-\-count ,
as many groups of
.B \-\-random
or
.B \-\-koch
as fill
.I M
minutes, {range}, at the timing chosen: a limit that the recording
keeps to, with the lead-in, any ramp, the repeats of
.B \-\-repeat
and the pauses and spoken answers of
.B \-\-speak
included.
Groups, words or calls are added until the recording lasts
.I M
minutes, so that it ends with a whole one and passes
.I M
by less than one (a word with all its repeats, with its spoken answer).
A contact of
.B \-\-qso
that does not fit is cut after the over that reaches
.IR M ,
whose closing K or KN becomes SK.
With
.BR \-\-chapter ,
.I M
is the practice in all its files; the lead-in that starts each file after
the first comes on top.
When one group, word or over alone, with the lead-in, is longer than
.IR M ,
that is the recording, and a warning on standard error gives its real
length.
Giving both
.B \-\-count
and
.BR \-\-minutes ,
or more minutes than the 65536 characters of a practice text hold, is bad
usage.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.source.minutes; }}},
    {"seed", "S", false, NumberRange{0, UINT32_MAX, true, "a whole number", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "seed, {range}, of --random, --koch or --noise: the same seed gives the same file (default: the time of "
     "day; a fixed noise)",
     R"roff(The seed of the random text of
.B \-\-random
or
.B \-\-koch
and of the noise of
.BR \-\-noise ,
{range}: the same seed with the same options gives the same file,
byte for byte.
Without it the seed of the text is the time of day, as in the window, and
the noise is the same in every run.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.seed; }}},
    {"ramp", "MINUTES", false, NumberRange{0.1, 600, false, "minutes", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "raise the speed (and the Farnsworth speed) by 1 every MINUTES of audio, {range}, at the next word: "
     "units per second, or WPM with --wpm",
     R"roff(Raise the speed by one unit per second every
.I MINUTES
of audio ({range}; a decimal such as 1.5 is fine), where the next word
starts, up to
.BR \-\-ramp\-to .
With
.B \-\-farnsworth
its speed rises alike, keeping its distance below the character speed.
With
.B \-\-wpm
the ramp counts in words per minute: one WPM faster each step, and
.B \-\-farnsworth\-wpm
rises alike.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.timing.rampMinutes; }}},
    {"ramp-to", "N", false, kRampToRange, std::nullopt,
     "the speed the ramp stops at, {range} and above --speed (default: 30); in WPM, above --wpm, with --wpm "
     "(default: 36)",
     R"roff(The speed at which the ramp stops: {range}, and above the speed.
The default is 30.
With
.BR \-\-wpm ,
in words per minute: up to 300, above
.BR \-\-wpm ;
the default is 36.)roff",
     ApplyRampTo},
    {"lead-in", "SECONDS", false, NumberRange{0, 60, false, "seconds", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "silence at the start of every file, {range} (default 1), so that a player or a headset that wakes with "
     "the sound misses none of it",
     R"roff(The silence every file starts with, each chapter included, {range} seconds
(default 1), so that a player or a wireless headset that wakes with the sound
misses none of it.
The answer key's times count it; with
.B \-\-noise
it holds the noise alone.
.B \-\-lead\-in=0
gives the stream the window sends.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> double& { return j.timing.leadIn; }}},
    {"key", "FILE", false, std::nullopt, std::nullopt,
     "write the answer key to FILE: .srt, .vtt or .lrc times each word as it sounds, .txt is the plain text",
     R"roff(Write the answer key beside the recording, in the kind of file that the
extension of
.I FILE
names:
.B .srt
(SubRip) and
.B .vtt
(WebVTT) hold each word or group as a cue from the start of its first mark
to the end of its last one, to the millisecond;
.B .lrc
holds the same as timed lyrics, to the hundredth of a second, with an empty
line where each word ends; a media player that loads the key with the audio
shows each group as it is heard.
.B .txt
holds the plain text, as
.B \-\-random
prints it.
The key is written as safely as the recording, and the two are put in
place together once both are made; a key that is the recording, by another
name or a link, is refused before anything is written.
.IP
A key records the lesson it belongs to, so that
.B \-\-score
needs no more than the key and the copy: a WebVTT key ends with a
.B NOTE
block, and a key of the other kinds gets a file of one line beside it,
.IR FILE .lesson
(for
.IR key.srt ,
.IR key.srt.lesson ).
The line is
.B Sorvane lesson:
and fields such as
.B kind=koch lesson=5 speed=20 unit=wpm farnsworth=12 seed=5
.B focus=newest date=2026\-12\-16T21:04:05Z
separated by spaces, with
.B kind
one of
.BR koch ", " random ", " words ", " abbreviations ", " calls ", " qso " or " text ,
.B unit
.B ups
(units per second) or
.BR wpm ,
and the fields that do not apply left out.
A folder that lets the key be rewritten but no file be added keeps the key
without its lesson file, and the export says so.)roff",
     ApplyKey},
    {"edges", "MS", false, NumberRange{0, 10, false, "milliseconds", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "shape each mark's rise and fall as a raised cosine over MS milliseconds, {range}, inside the mark "
     "(default 5, and 0, the window's waveform, for an 8-bit WAV); WAV becomes 16-bit",
     R"roff(Shape the start and end of every mark as a raised cosine over
.I MS
milliseconds, {range} (a fraction such as 2.5 too), inside the mark's own
length: the timing does not change, and a mark shorter than two edges rises
over its first half and falls over its second.
The default is 5, which keeps the clicks of hard keying out of the file,
in every format but the 8-bit WAV, whose default, 0, is the window's
waveform: it starts each mark at phase zero and stops it wherever the sine
is (a click in headphones).
.B \-\-edges=0
keys hard in any format.
With edges, WAV files are 16-bit.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.edges; }}},
    {"noise", "SNR", false,
     NumberRange{-10, 30, false, "a signal-to-noise ratio in decibels", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "add noise in a 500 Hz band around the tone, SNR decibels ({range}) below the tone; WAV becomes 16-bit",
     R"roff(Add band noise to the whole recording: white noise through a 500 Hz wide
band-pass centred on the tone (fourth-order Butterworth high-pass and
low-pass filters at the tone less and plus 250 Hz), at
.I SNR
decibels, \{range}, of the tone's power while it sounds over the noise's
power between those two frequencies.
The whole mix is turned down as far as the tone's peak and 7 standard
deviations of the noise together need, so nothing clips (a Gaussian sample
beyond that comes once in some 2,400 hours, and is held at full scale).
WAV files become 16-bit (FLAC is 16-bit anyway).
The noise is the same in every run, or for every
.BR \-\-seed .)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.noise; }}},
    {"qsb", "PERIOD,DEPTH", false, kQsbPeriod, kQsbDepth,
     "fading: the signal falls DEPTH dB ({range2}) and comes back once every PERIOD seconds ({range})",
     R"roff(Fading: the signal falls
.I DEPTH
dB ({range2}) and comes back once every
.I PERIOD
seconds ({range}).)roff",
     ApplyQsb},
    {"qrm", "N", false, NumberRange{1, 5, true, "how many other stations", NumberRange::Style::kComma, ""},
     std::nullopt,
     "N other stations ({range}) within 100 to 600 Hz of the tone, 15 to 35 WPM, 6 to 14 dB below it",
     R"roff(.I N
other stations ({range}), 100 to 600 Hz from the tone, 15 to 35 WPM, 6 to 14
dB below the wanted signal, calling CQ and sending calls.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> uint32_t& { return j.sound.qrm; }}},
    {"qrn", "RATE", false,
     NumberRange{0.1, 20, false, "static crashes a second", NumberRange::Style::kFrom, ""}, std::nullopt,
     "static crashes, RATE a second on average ({range})",
     R"roff(Static crashes,
.I RATE
a second on average ({range}).)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.qrn; }}},
    {"chirp", "HZ", false, NumberRange{1, 200, false, "hertz", NumberRange::Style::kFrom, ""}, std::nullopt,
     "each mark starts HZ hertz high ({range}) and settles in about 15 ms",
     R"roff(Each mark starts
.I HZ
hertz high ({range}) and settles in about 15 ms.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.chirp; }}},
    {"pitch-drift", "HZ", false, NumberRange{1, 100, false, "hertz", NumberRange::Style::kFrom, ""},
     std::nullopt, "the tone wanders by up to HZ hertz ({range}) over a minute and a half",
     R"roff(The tone wanders by up to
.I HZ
hertz ({range}) over 90 seconds.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.pitchDrift; }}},
    {"fist", "PERCENT", false,
     NumberRange{1, Fist::kMaxPercent, false, "a spread in percent", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "a human hand: each mark and gap inside a character is off its length by PERCENT ({range}, one standard "
     "deviation); characters stay on time",
     R"roff(A human hand: each mark and each gap inside a character is longer or
shorter than the machine's by a random share with a standard deviation of
.I PERCENT
({range}). Characters still start where the machine keys them, so the
speed and the key stay exact; the gap after each takes up the difference.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.fist; }}},
    {"speak", "VOICE", true, std::nullopt, std::nullopt,
     "after each word or group, a pause, then the word spelled by espeak-ng's VOICE (default en; see "
     "--voices)",
     R"roff(After each word or group, a pause and then the word spoken by espeak-ng,
character by character (\(lqK M R\(rq, \(lqfive nine nine\(rq), followed by the
word gap.
A key of
.B \-\-key
times each spoken answer too, as a cue \(lqWORD (spoken)\(rq.
.I VOICE
is one of espeak-ng's voices, named by a language it speaks, its identifier
or its name, with
.BI + VARIANT
after it if you like (default
.BR en ;
.B \-\-voices
lists them), and goes after an equals sign.
Anything else, a voice espeak-ng does not have or a path, is bad usage.
Needs the espeak-ng-data package.
A WAV file with spoken answers is 16-bit.)roff",
     ApplySpeak},
    {"speak-pause", "SECONDS", false, NumberRange{0, 60, false, "seconds", NumberRange::Style::kFrom, ""},
     std::nullopt, "the pause before each spoken word, {range} (default 1)",
     R"roff(The pause between a word and its spoken answer, {range} seconds (default
1).)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<double>& { return j.sound.speakPause; }}},
    {"print-key", "", false, std::nullopt, std::nullopt,
     "print the text of --random, --koch and the other generated practice also on a terminal (a pipe or a "
     "file always gets it)",
     R"roff(Print the generated text on a terminal too.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> bool& { return j.key.print; }}},
    {"speak-before", "", false, std::nullopt, std::nullopt,
     "speak each answer before its word, then the pause, then the word (with --speak)",
     R"roff(Speak each answer before its word, then the pause, then the word.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> bool& { return j.sound.speakBefore; }}},
    {"repeat", "N", false,
     NumberRange{1, 10, true, "how many times each word is sent", NumberRange::Style::kComma, ""},
     std::nullopt, "send each word or group N times in a row, {range} (default 1)",
     R"roff(Send each word or group
.I N
times in a row, {range}; each time is a cue of the key.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> uint32_t& { return j.source.repeat; }}},
    {"chapter", "MINUTES", false, NumberRange{1, 1440, true, "whole minutes", NumberRange::Style::kFrom, ""},
     std::nullopt,
     "cut the recording at the first word after each MINUTES ({range}) into OUT-01.ext, OUT-02.ext, ...",
     R"roff(Cut the recording into files of about
.I MINUTES
minutes, {range}: each file ends before the word gap of the first word
that ends after
.I MINUTES
(its spoken answer included), so that each starts with the lead-in, then
(after the first) a word gap and a word.
The files are named after
.IR OUT :
.IR lesson.mp3 " gives " lesson\-01.mp3 ", " lesson\-02.mp3 ,
\&...
(three digits from 100 files on).
Each file is complete and plays on its own; the files and their keys are
put in place together once all are made, so a failure or a stop leaves the
old set, and the numbered files an earlier, longer set left beyond them are
then removed, named on standard error.
With
.BR \-\-key ,
each file gets its own key, named the same way
.RI ( key\-01.vtt ", ...),"
timed in that file.
.I OUT
must be a regular file or a new name: not standard output, a FIFO or a
device (bad usage).)roff",
     ExportOption::Binder{+[](ExportJob& j) -> uint32_t& { return j.output.chapterMinutes; }}},
    {"title", "TEXT", false, std::nullopt, std::nullopt,
     "tag the files with this title (default: the text file's name), artist Sorvane and, for chapters, track "
     "numbers",
     R"roff(Tag the files with the title
.IR TEXT ,
the artist Sorvane and, with
.BR \-\-chapter ,
the title as the album, \(lq(2/5)\(rq after the title and the track number.
Without
.BR \-\-title ,
the files are tagged with the name of
.I FILE
without its extension, or \(lqSorvane Koch lesson N\(rq, \(lqSorvane random
practice\(rq, \(lqSorvane practice\(rq for standard input.
FLAC, Ogg Vorbis and Opus keep the tags as Vorbis comments, MP3 as an ID3
tag, WAV as a LIST INFO chunk after the samples.
Only the classic 8-bit WAV, made without
.BR \-\-title ,
edges, noise, speech, chapters or
.BR \-\-rate ,
has no tag: it is the window's sound byte for byte.)roff",
     ApplyTitle},
    {"force", "", false, std::nullopt, std::nullopt,
     "export what can be sent of a practice text file refused as no text (NUL bytes, a ZIP or PDF file, more "
     "than half of it unsendable)",
     R"roff(Export what can be sent of a practice text file that is refused as not
text: one that starts as a ZIP archive or a PDF document, holds NUL bytes,
or of which more than half the characters cannot be sent.
A text with nothing that can be sent is refused all the same.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> bool& { return j.source.force; }}},
    {"bitrate", "KBPS", false,
     NumberRange{1, 100000, true, "kilobits per second", NumberRange::Style::kUnshown, ""}, std::nullopt,
     "kilobits per second: {bitrates}",
     R"roff(The bitrate in kilobits per second: {bitrates}.
MP3 keeps a constant rate.
The defaults were chosen by measurement for a mono tone with spoken
answers: an hour is about 14 MB of MP3 or 18 MB of Opus, the tone decodes
back exactly, and the codec's harmonics of a tone from 500 to 1,000 Hz stay
more than 80 dB under it (Opus at 24 kbit/s, 7.5 MB an hour, leaves them 65
to 74 dB under).
An MP3 bitrate under MPEG-1's lowest is written at 22,050 samples a second
(MPEG-2), unless
.B \-\-rate
says otherwise.
Ogg Vorbis aims at a quality instead, and WAV and FLAC are lossless: with
them,
.B \-\-bitrate
is bad usage.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.output.bitrate; }}},
    {"rate", "HZ", false,
     NumberRange{8000, 192000, true, "samples per second", NumberRange::Style::kFrom, ""}, std::nullopt,
     "samples per second of the file (default 44100): WAV, FLAC, Ogg {range}; {rates}; a --tone above half "
     "the rate is refused",
     R"roff(Write the file at
.I HZ
samples a second instead of 44,100, resampled by half-band and polyphase
filters that keep images and aliases 98 dB under the tone;
its length and a key's times stay the same.
WAV, FLAC and Ogg Vorbis take {range}; {rates}.
A WAV file at another rate is 16-bit.
A
.B \-\-tone
above half the rate, which would fold back to another tone, is refused.)roff",
     ExportOption::Binder{+[](ExportJob& j) -> std::optional<uint32_t>& { return j.output.sampleRate; }}},
    {"focus", "WHAT", false, std::nullopt, std::nullopt,
     "lean --koch or --random on some characters: newest (the lesson's newest twice as often), weak (each by "
     "its error rate in the history) or the characters named (twice as often)",
     R"roff(Lean
.B \-\-koch
or
.B \-\-random
practice on some characters:
.B newest
draws the lesson's newest character twice as often as each other one
.RB ( \-\-koch
only);
.B weak
draws each character in proportion to its error rate in the last ten copy
scores and the last ten drills of the history, at least 0.05 of it so that
none vanishes (a character the history has not seen counts as the weakest;
with no history all are alike).
A copied character counts once in the rate, and so does a drill answer: a
wrong answer is an error, and a right one slower than 1.5 times the drill's
median (where the history keeps reaction times) half an error.
All the drills together weigh at most half the characters copied, each
answer scaled down to fit, so that a short drill never outweighs a lesson;
with no copy scores the drills count in full;
any other
.I WHAT
names characters of the lesson to draw twice as often.
Focused random practice comes in groups of five, or
.BR \-\-groups .
The same
.B \-\-seed
gives the same text.)roff",
     ApplyFocus},
};

// Parses value by the kind of field the option is bound to, checks it against the option's range
// and stores it. The field's type alone decides between whole and decimal: an option bound to a
// uint32_t refuses "1.5" even if its range would hold it.
std::string SetNumber(ExportJob& job, const ExportOption& option, const std::string& value) {
  // The option must have a range: reading an empty optional here is undefined. In the table, each
  // option bound to a number field has one, and a new row of that kind needs one too.
  const NumberRange& range = *option.range;
  // Holds references to the arguments of SetNumber, which is enough because the visitor lives only
  // for the one std::visit call below. Each operator returns whether the text was taken.
  struct Visitor {
    ExportJob& job;
    const NumberRange& range;
    const std::string& value;
    bool operator()(ExportOption::WholeField field) const {
      // The result of Whole goes straight into the optional field, so a refused text leaves the
      // field unset, even when an earlier use of the option had set it.
      return (field(job) = range.Whole(value)).has_value();
    }
    // These fields are plain numbers with a default and no unset state, such as repeat with its 1
    // and qrm with its 0. They are written only on success, so a refused text leaves the number
    // that was there.
    bool operator()(ExportOption::CountField field) const {
      const std::optional<uint32_t> number = range.Whole(value);
      if (number) field(job) = *number;
      return number.has_value();
    }
    // The decimal counterpart of WholeField: "2.5" for --edges is stored as 2.5, and a refused
    // text clears the field.
    bool operator()(ExportOption::DecimalField field) const {
      return (field(job) = range.Decimal(value)).has_value();
    }
    // As with CountField, the old value stays when the text is refused. --lead-in is bound this
    // way, so its default of 1 second survives a bad value.
    bool operator()(ExportOption::PlainDecimalField field) const {
      const std::optional<double> number = range.Decimal(value);
      if (number) field(job) = *number;
      return number.has_value();
    }
    // std::visit needs an operator for each alternative of the variant, so these two have to be
    // here for the code to compile. ApplyExportOption deals with switches and special options
    // before it calls SetNumber, so they are not reached from there.
    bool operator()(ExportOption::SwitchField) const { return false; }
    bool operator()(ExportOption::Special) const { return false; }
  };
  // The visit stores the number as a side effect, and its bool only picks the return value: "" or
  // the range's message with the option's name and the text refused.
  return std::visit(Visitor{job, range, value}, option.bind) ? std::string()
                                                             : range.Error(option.name, value);
}

// "MP3 32 to 320 (default 32), 8 to 160 at 16000 to 24000 samples a
// second, ...": the bitrates each format takes, as the encoders' table has
// them.
std::string BitratesText() {
  // Asks for the limits afresh on each call, so the help and the manual follow BitratesOf with no
  // numbers copied here. Only lowest and highest are used; the defaults are read from the two
  // ranges fetched below.
  const auto range = [](AudioFormat format, uint32_t rate) {
    const BitrateRange bitrates = BitratesOf(format, rate);
    return std::to_string(bitrates.lowest) + " to " + std::to_string(bitrates.highest);
  };
  // Fetched whole because the text needs more than the limits: standard is shown as the default,
  // and lowest is shown again as the bitrate under which kLowMp3Rate is picked.
  const BitrateRange mp3 = BitratesOf(AudioFormat::kMp3);
  const BitrateRange opus = BitratesOf(AudioFormat::kOpus);
  // One sample rate speaks for each lower band of MP3: 16000 for 16000 to 24000, and 8000 for the
  // rates below. That holds because MPEG-2 and MPEG-2.5 each have a single set of Layer III
  // bitrates for their rates. The band limits in the words are fixed text and do not follow the
  // table.
  return "MP3 " + range(AudioFormat::kMp3, 0) + " (default " + std::to_string(mp3.standard) + "), " +
         range(AudioFormat::kMp3, 16000) + " at 16000 to 24000 samples a second and " +
         range(AudioFormat::kMp3, 8000) + " below (a bitrate under " + std::to_string(mp3.lowest) +
         " picks " + std::to_string(kLowMp3Rate) + "); Opus " + range(AudioFormat::kOpus, 0) + " (default " +
         std::to_string(opus.standard) + ")";
}

// "MP3 8000, 11025, ...; Opus 8000, ...": the rates of the formats that
// take only some, as the encoders' table has them.
std::string RatesText() {
  // The rates tried, lowest first: the nine that MP3 knows across MPEG-1, MPEG-2 and MPEG-2.5.
  // Only rates listed here can show up in the text, so a rate that an encoder gains has to be
  // added here as well.
  constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  std::string text;
  // MP3 comes first and Opus second, and the separators below follow from that order. A further
  // format with a limited set of rates needs only another pair here.
  for (const auto& [format, name] :
       {std::pair{AudioFormat::kMp3, "MP3"}, std::pair{AudioFormat::kOpus, "Opus"}}) {
    // text is empty only for the first format, so the "; " falls between formats and not in front
    // of the text.
    text += text.empty() ? std::string(name) : std::string("; ") + name;
    // Reset for each format: the first rate it takes follows the name after a space and the others
    // after a comma, as in "MP3 8000, 11025". Counting by kRates would go wrong where the first
    // rates are skipped.
    bool first = true;
    for (const uint32_t rate : kRates) {
      // Skipped before anything is added, so a rate that the format does not take leaves no stray
      // comma.
      if (!AudioFormatTakesRate(format, rate)) continue;
      text += (first ? " " : ", ") + std::to_string(rate);
      // Opus has no 44100 mode of its own, so where the program's usual rate is offered for it,
      // the text says which rate the file really has.
      if (format == AudioFormat::kOpus && rate == kWaveSampleRate) text += " (written at 48000)";
      first = false;
    }
  }
  return text;
}

}  // namespace

// The one wording of a range, shared by the error messages and, through WithRanges, by the help
// and manual texts. Whole bounds print without a decimal point although they are stored as
// doubles: 3 and 255 give "3 to 255".
std::string NumberRange::Text() const {
  return NumberText(lowest) + " to " + NumberText(highest);
}

// The usual form, with the note that belongs to the range. The longer overload is for options
// whose note depends on more than the range, such as --koch and --ramp-to.
std::string NumberRange::Error(std::string_view name, const std::string& value) const {
  return Error(name, value, note);
}

// Puts the message together in a fixed order: name, unit, range, note, refused text. The name
// comes without its dashes. The note is added as it is, so it must bring its own leading space or
// comma, as " (52 with --wabun)" does.
std::string NumberRange::Error(std::string_view name, const std::string& value,
                               std::string_view otherNote) const {
  std::string text = "--" + std::string(name) + " takes " + std::string(unit);
  // For --tone and 30000 this gives: --tone takes hertz from 1 to 22050 (half the sample rate; a
  // higher tone would fold back), not '30000'.
  if (style == Style::kFrom) text += " from " + Text();
  // Used where "from" would not read well after the unit: --qrm takes how many other stations, 1
  // to 5, not '9'. With kUnshown neither line applies and the message goes from the unit straight
  // to the note, as for --bitrate.
  if (style == Style::kComma) text += ", " + Text();
  return text + std::string(otherNote) + ", not '" + value + "'";
}

// Reads decimal digits only. from_chars skips no blanks and takes no plus sign, and no minus sign
// for an unsigned type, so " 5", "+5" and "-1" are all refused. Leading zeros are fine: "007" is
// 7.
std::optional<uint32_t> NumberRange::Whole(const std::string& value) const {
  uint32_t number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Each test catches something different: error an empty text, one without a leading digit, or a
  // number over 32 bits such as 4294967296; stop != end anything left over, as in "20x" or "1.5";
  // the last two a number outside the range. The bounds are doubles, which hold each uint32_t
  // exactly, so the comparison loses nothing.
  if (error != std::errc() || stop != end || number < lowest || number > highest) return std::nullopt;
  return number;
}

// A decimal such as "2", "0.5" or "1.25"; nothing else, infinities and
// "nan" included.
std::optional<double> NumberRange::Decimal(const std::string& value) const {
  double number = 0;
  const char* end = value.data() + value.size();
  // The fixed format leaves an exponent unread, so "1e3" stops at the e and fails the test for
  // leftovers below. A minus sign is read, which --noise needs for its lowest value of -10; a plus
  // sign is not. The decimal mark is a dot in any locale.
  const auto [stop, error] = std::from_chars(value.data(), end, number, std::chars_format::fixed);
  // The range test is written as a negation on purpose. from_chars reads "nan" as a number, and
  // each comparison with it is false, so "number < lowest || number > highest" would let it
  // through, while the negated form refuses it. Infinity fails against highest.
  if (error != std::errc() || stop != end || !(number >= lowest && number <= highest)) return std::nullopt;
  return number;
}

std::string KochLessonError(const std::string& value) {
  // Goes by the Latin range with the Wabun limit in the note, whichever code is in use, because
  // ApplyKoch may report the error before --wabun has been read.
  return kKochRange.Error("koch", value, " (" + std::to_string(kLastWabunLesson) + " with --wabun)");
}

// The span points at the static table, so it and the options in it stay valid for as long as the
// program runs. The order is that of the table.
std::span<const ExportOption> ExportOptions() {
  return kOptions;
}

// Finds an option by its exact long name without the dashes: "lead-in", not "--lead-in" or a
// shortened "lead". The pointer leads into the static table, so nobody has to free it; a name not
// in the table gives nullptr, which the caller must test before using it.
const ExportOption* FindExportOption(std::string_view name) {
  for (const ExportOption& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Carries out one option on the job and returns "" or the message for the user. There are three
// ways: a special function does its own checks, a switch is turned on, and anything else is a
// number for SetNumber. Each option is judged alone here; what has to fit together is left to
// Validate, once all options are in.
std::string ApplyExportOption(ExportJob& job, const ExportOption& option, const std::string& value) {
  // get_if gives a null pointer when the option is bound in another way, so control falls through
  // to the next kind.
  if (const auto* special = std::get_if<ExportOption::Special>(&option.bind)) return (*special)(job, value);
  // A switch can only be turned on, and value is ignored. --wabun has a range in the table
  // although it is a switch; that range serves its help and manual texts and is not checked
  // against anything here.
  if (const auto* flag = std::get_if<ExportOption::SwitchField>(&option.bind)) {
    (*flag)(job) = true;
    return {};
  }
  return SetNumber(job, option, value);
}

// Fills the markers in an option's help or manual text with the limits the code really checks, so
// that the texts cannot drift from them. Each marker is replaced once, at its first place; a
// second one of the same kind in a text would stay as written.
std::string WithRanges(std::string_view text, const std::optional<NumberRange>& range,
                       const std::optional<NumberRange>& range2, bool keepSpaces) {
  std::string result(text);
  // Pairs each marker with the function that makes its text, and not with the text itself, so the
  // encoders' limits are looked up only for a text that holds the marker. These two need no range
  // from the option.
  for (const auto& [marker, made] : {std::pair{std::string_view("{bitrates}"), &BitratesText},
                                     std::pair{std::string_view("{rates}"), &RatesText}}) {
    // These lists keep their plain spaces whatever keepSpaces says: they are long, and a wrapped
    // help text has to be able to break inside them.
    if (const size_t at = result.find(marker); at != std::string::npos)
      result.replace(at, marker.size(), made());
  }
  // The pairs hold pointers, so the optionals are not copied. The closing brace is part of each
  // marker, so a search for "{range}" does not stop at "{range2}", and the two may be filled in
  // either order.
  for (const auto& [marker, shownRange] :
       {std::pair{std::string_view("{range2}"), &range2}, std::pair{std::string_view("{range}"), &range}}) {
    const size_t at = result.find(marker);
    // Two cases are left alone: a text without the marker, and a marker for which the option has
    // no range, which then stays in the text as it stands.
    if (at == std::string::npos || !*shownRange) continue;
    std::string shown = (*shownRange)->Text();
    // Without keepSpaces the blanks of a range become the byte 1, so that code which wraps at
    // spaces keeps "3 to 255" on one line. The caller then has to turn these bytes back into
    // spaces after wrapping. With keepSpaces the text can be used as it is.
    if (!keepSpaces) std::replace(shown.begin(), shown.end(), ' ', '\x01');
    result.replace(at, marker.size(), shown);
  }
  return result;
}
