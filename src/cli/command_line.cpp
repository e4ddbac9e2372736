// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "export/export_options.h"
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
  // Its action starts as kRunWindow. Run takes any other action as "stop here", and a plain window
  // launch returns that starting value unchanged.
  CommandLine line;
  // Points at a string literal with its dashes, so messages print it as it stands; null means no
  // export was asked for.
  const char* exportOption = nullptr;          // "--export" or "--wav", once given
  // Names without "--", which messages add. The Finish methods go through this list to refuse
  // options that do not fit the chosen action.
  std::vector<const char*> exportOnlyOptions;  // the options given that only an export takes, in order
  // Set by --drill too. It sends Finish to FinishLearning, which then tells the three apart by
  // scoreKey, progress and drill.
  bool learning = false;                       // --score or --progress
  const char* learningOption = nullptr;        // the first option given that only they take

  // Kept unjudged until every option is read, because their meaning depends on the action: a
  // practice text, the copy of --score or the OUT of --progress.
  std::vector<std::string> operands;
  // The options of --course besides it (--out, --jobs, --start), the first
  // given.
  const char* courseOption = nullptr;
};

// Takes an option's value (empty for an option without one) into state.
// Returns why the value is wrong, or "" when it is right.
using ApplyOption = std::string (*)(ParseState& state, const std::string& value);

// One row of the command line's own options, worded as the export's table
// is (export/export_options.h): the parser, --help and the manual page all
// go by the two tables.
struct OptionSpec {
  const char* name;       // the long name, without "--"; null marks where the export's rows go
  char shortName;         // 0 when none
  const char* valueName;  // null for an option without a value
  // Without this rule "--progress copy.svg" could not be told from an option that swallows the
  // next argument; the file stays an operand instead.
  bool valueOptional;     // then only taken after "=", as getopt_long does
  std::optional<NumberRange> range;
  const char* help;    // one paragraph; --help wraps it
  const char* manual;  // roff, after the option's heading
  // Null in the row that marks the export's place, which AllOptions skips, so it is not called
  // from there.
  ApplyOption apply;
};

// Shared by both spellings so that they exclude each other, and a repeat of the same one is
// refused as well. The pointer in option is kept, so it must be a literal or live as long as the
// state.
std::string TakeOutput(ParseState& state, const std::string& value, const char* option) {
  if (state.exportOption != nullptr) return "give one of --export and --wav, once";
  state.exportOption = option;
  state.line.job.output.path = value;
  return {};
}

std::string ApplyExport(ParseState& state, const std::string& value) {
  return TakeOutput(state, value, "--export");
}

std::string ApplyWav(ParseState& state, const std::string& value) {
  return TakeOutput(state, value, "--wav");
}

// Changing the action ends the parse at once: "--help --bogus" shows the help, while "--bogus
// --help" is an error because the unknown option comes first.
std::string ApplyHelp(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kHelp;
  return {};
}

std::string ApplyVersion(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kVersion;
  return {};
}

// Sets a flag and leaves the action alone, so that the remaining arguments are still read and
// FinishLessons can refuse those that do not fit.
std::string ApplyLessons(ParseState& state, const std::string& /*value*/) {
  state.line.lessons = true;
  return {};
}

// Ends the parse at once, as --help does, so what follows is not looked at.
std::string ApplyVoices(ParseState& state, const std::string& /*value*/) {
  state.line.action = CommandLine::Action::kVoices;
  return {};
}

// An empty key is refused here because FinishLearning tells by a non-empty scoreKey whether
// --score was given. When the option is repeated, the last key counts.
std::string ApplyScore(ParseState& state, const std::string& value) {
  if (value.empty()) return "--score needs the answer key: --score KEY COPY";
  state.line.scoreKey = value;
  state.learning = true;
  return {};
}

// The value is empty when no OUT was given with "=". The optional then holds an empty string,
// which still says that --progress was given; FinishProgress may fill it from an operand.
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

// Only the first of --json and --no-history is remembered, for the message when neither --score
// nor another learning option comes with it.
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

// Finish takes a non-empty course as the sign that --course was given, so an empty value must not
// get through.
std::string ApplyCourse(ParseState& state, const std::string& value) {
  if (value.empty()) return "--course needs the course file: --course COURSE.ini";
  state.line.course = value;
  return {};
}

// The path is stored without touching the disk. courseOption lets Finish refuse --out when
// --course is missing, wherever the two stand among the arguments.
std::string ApplyOut(ParseState& state, const std::string& value) {
  if (value.empty()) return "--out needs a folder";
  state.line.courseOut = value;
  if (state.courseOption == nullptr) state.courseOption = "--out";
  return {};
}

// The same range serves twice: ApplyJobs checks values against it, and the option's row hands it
// to the help and the manual.
constexpr NumberRange kJobsRange{1, 256, true, "how many files to render at once", NumberRange::Style::kComma,
                                 ""};
constexpr NumberRange kStartRange{
    1, 9999, true, "a lesson's place in the course, from 1", NumberRange::Style::kUnshown, ""};

// The value is checked before anything is stored, so a refused one leaves line.jobs and
// courseOption as they were.
std::string ApplyJobs(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> jobs = kJobsRange.Whole(value);
  if (!jobs) return kJobsRange.Error("jobs", value);
  state.line.jobs = *jobs;
  if (state.courseOption == nullptr) state.courseOption = "--jobs";
  return {};
}

// Counts from 1, as a user does. Whether the course has that many lessons cannot be known here,
// since the course file has not been read.
std::string ApplyStart(ParseState& state, const std::string& value) {
  const std::optional<uint32_t> lesson = kStartRange.Whole(value);
  if (!lesson) return kStartRange.Error("start", value);
  state.line.startLesson = *lesson;
  if (state.courseOption == nullptr) state.courseOption = "--start";
  return {};
}

// The order of the rows is the order of --help and of the manual page. The manual text of "start"
// ends with paragraphs about exports in general, so moving or removing that row moves or removes
// them too.
const OptionSpec kOptions[] = {
    {"export", 0, "OUT", false, std::nullopt,
     "render the practice text as Morse into OUT instead of opening the window, in the format --format or "
     "else OUT's extension names; - is standard output",
     R"roff(Render the practice text into the audio file
.I OUT
instead of opening the window, in the format
.B \-\-format
names or else the extension of
.IR OUT :
.B .wav
(8-bit PCM),
.B .flac
(lossless, 16-bit; every format but 8-bit WAV gets the tone from the sine
itself, without the harmonics of the window's 8-bit steps),
.B .ogg
(Ogg Vorbis),
.B .opus
or
.BR .mp3 .
An unknown extension is a usage error that lists the extensions known.
.I OUT
may also be a device or a FIFO, which is written as it stands;
.B \-
is standard output, which needs
.BR \-\-format ;
.IR /dev/stdout ", " /dev/fd/N " and " /proc/self/fd/N
are written through the open descriptor as
.B \-
is.)roff",
     &ApplyExport},
    {"wav", 0, "OUT", false, std::nullopt,
     "the same, always as WAV (8-bit unsigned mono PCM, 44,100 samples per second); - is standard output",
     R"roff(The same as
.BR \-\-export ,
always as WAV (8-bit unsigned mono PCM, 44,100 samples per second) whatever
the name of
.IR OUT ;
.B \-
writes to standard output.)roff",
     &ApplyWav},
    // The export's own options come here, in their table's order.
    {nullptr, 0, nullptr, false, std::nullopt, nullptr, nullptr, nullptr},
    {"course", 0, "FILE", false, std::nullopt,
     "build the course FILE describes (an INI file of lessons and speeds, every export option by its long "
     "name): a file and keys for each lesson and speed, playlists, a podcast feed, answer sheets; only what "
     "changed since the last build is rendered",
     R"roff(Build the course the INI file
.I FILE
describes into
.BR \-\-out :
a recording and its keys for each lesson and speed, playlists, a podcast
feed, answer sheets and
.IR course.json ;
see
.B COURSE FILE
below.
Only what changed since the last build is rendered.)roff",
     &ApplyCourse},
    {"out", 0, "DIR", false, std::nullopt, "the folder of --course (default: the course file's folder)",
     R"roff(The folder of
.B \-\-course
(default: the course file's folder), made when missing.)roff",
     &ApplyOut},
    {"jobs", 0, "N", false, kJobsRange, "render N files of --course at once (default: one per core)",
     R"roff(Render
.I N
files of
.B \-\-course
at once, 1 to 256, each in a process of its own (default: one for each
core).)roff",
     &ApplyJobs},
    {"start", 0, "LESSON", false, kStartRange,
     "start the playlists and the feed of --course at its LESSONth lesson, the earlier ones after the last "
     "(a class that joins mid-course)",
     R"roff(Start the playlists and the feed of
.B \-\-course
at the lesson in place
.I LESSON
(from 1), the earlier lessons after the last, for a class that joins
mid-course.
.PP
A value out of its range, a value that is not a number,
.B \-\-farnsworth
not below the speed,
.B \-\-ramp\-to
not above it, a speed given both in units per second and in words per
minute, or a key of another kind is bad usage: the program says which
option takes what, and writes nothing.
.PP
An export never writes over
.I FILE
itself (also when it comes through standard input) or a read-only file,
keeps the mode, owner, group, ACL and user.* attributes of a file it
replaces, writes through a symbolic link, and leaves no partial file behind
when it fails or is stopped.
A stop once the recording is complete lets it be put in place, with its
key, and the export ends with status 0.
A recording too long for its format is refused before anything is written.
On a terminal it shows its progress on standard error, at least once a
second, and wipes the line however it ends.)roff",
     &ApplyStart},
    {"score", 0, "KEY", false, std::nullopt,
     "score the copy COPY (a file, - for standard input) against the answer key KEY and add it to the "
     "history; with --koch N for a key that does not say its lesson",
     R"roff(Score what was copied,
.I COPY
(a file, or
.B \-
for standard input), against the answer key
.I KEY
and add the score to the history; see
.BR "SCORING A COPY" .
.I KEY
is a key an export wrote
.RB ( .vtt ", " .srt ", " .lrc ", " .txt )
or any practice text.)roff",
     &ApplyScore},
    {"drill", 0, nullptr, false, std::nullopt,
     "a recognition drill on the terminal: the characters of --koch N one at a time through the sound "
     "device, each answered with its key; with --speed or --wpm, --count (new characters, default 30; a "
     "missed one comes back besides), --focus, --seed",
     R"roff(A recognition drill on the terminal: the characters of Koch lesson
.B \-\-koch=\fIN\fP
are played one at a time through the live sound device, at
.B \-\-speed
or
.B \-\-wpm
(default: the saved speed) and
.B \-\-tone
(default: the saved tone), drawn by
.B \-\-focus
and
.BR \-\-seed ;
.B \-\-count
new characters (default 30).
Type each one as soon as you know it: the drill says right or wrong, with
the reaction time in milliseconds from the end of the character's last mark,
as the sound device reports it heard, to the key press.
A character answered wrongly comes back after two others, one answered right
but more slowly than 1.5 times the median of the right answers after four;
missed again, it comes back again, up to three times for one draw.
What comes back does not count toward
.BR \-\-count :
the drill ends once its new characters have been played and nothing is
still to come back (after the last new one, each comes back at once).
At the end it prints each character's tries, right answers and median
reaction time and adds the drill to the history (kind
.BR drill ;
not with
.BR \-\-no\-history ).
Escape, Ctrl+C or Ctrl+D typed at the drill ends it early, and what was
answered is kept (the terminal is raw: Ctrl+C is a key there, not a signal).
SIGINT, SIGTERM or SIGHUP stops it: nothing of it is kept, not even what
was answered before the stop, and it exits with status 128 + N.
A sound device that stops playing (the sound server went, or stands for
2 seconds) ends it with a message and status 1, keeping nothing.
The terminal's settings come back however it ends.
Without a sound device it says so and exits with status 1; when standard
input is not a terminal, with status 2.)roff",
     &ApplyDrill},
    {"json", 0, nullptr, false, std::nullopt, "print the score of --score as JSON",
     R"roff(Print the score of
.B \-\-score
as one JSON object instead of the table.)roff",
     &ApplyJson},
    {"no-history", 0, nullptr, false, std::nullopt, "score without adding to the history",
     R"roff(Score without adding to the history.)roff", &ApplyNoHistory},
    {"progress", 0, "OUT", true, std::nullopt,
     "draw the history into OUT (.svg, .png or .html), or without OUT sum it up on standard output",
     R"roff(Draw the history, copy scores and drills apart: the accuracy of each copy
over time (the axis zoomed to the data, the 90 % line always in view, each
session by its number and date, a mark where the Koch lesson changes), a
heat map of each character's accuracy in the last 20 copies, and one of
each character's right answers in the last 12 drills with its median
reaction time where the history keeps it; the maps run in Koch order, each
cell holds its percentage, and a legend tells the colours, a character not
sent in that session and one not taught yet in that session's lesson.
The charts and the page's tables show the last 300 sessions of each kind;
the summary counts them all.
.I OUT
ending in
.B .svg
is an SVG picture,
.B .png
an image,
.B .html
a page that opens with the summary, then holds the picture and a table of
the copies and one of the drills, fits a window 1,200 pixels wide, and
fetches nothing from elsewhere.
Without
.IR OUT ,
a summary on standard output: for the copies, how many, the current lesson
and its last accuracy, the five weakest characters of the last ten copies,
the trend of the last five against the five before and what to take next
(the verdict of the last copy); then the drills: how many, the last one,
and its weakest characters.
The lesson, the trend and the verdict come from copy scores alone.
The history is read as a stream, so that memory stays the same whatever its
length; a line that does not read is skipped with a warning, ten at most,
then how many more.)roff",
     &ApplyProgress},
    {"help", 'h', nullptr, false, std::nullopt, "show this help and exit",
     R"roff(Show a summary of the options and exit.)roff", &ApplyHelp},
    {"version", 0, nullptr, false, std::nullopt, "show the version and the licence and exit",
     R"roff(Show the release version, the copyright and the licence, and exit.)roff", &ApplyVersion},
    {"lessons", 0, nullptr, false, std::nullopt,
     "open the lesson window: the Koch course played live, copied and scored, progress and drill, in "
     "English or Japanese by the desktop's language",
     R"roff(Open the lesson window instead of the practice window: the Koch course
(Latin or Wabun) with each lesson played live through the sound device, the
copy typed while it plays and scored against what was sent, the progress
charts and the recognition drill. Scores and drills go into the same history as
.B \-\-score
and
.BR \-\-drill .
The window speaks Japanese in a Japanese, C or POSIX locale and English in
every other; see
.BR ENVIRONMENT .
Qt's own options go with it.)roff",
     &ApplyLessons},
    {"voices", 0, nullptr, false, std::nullopt, "list the voices --speak takes and exit",
     R"roff(List the voices and variants that
.B \-\-speak
takes, and exit.)roff",
     &ApplyVoices},
};

// Qt's own options of a window launch, passed on to Qt as they are.
struct QtOption {
  // Compared after one of two leading dashes is taken off, so each name must be listed with
  // exactly one.
  const char* name;  // with one dash; Qt takes "--name" as well
  // Decides whether the next argument is consumed. With a wrong entry, the "xcb" of "-platform
  // xcb" would be read as the practice text file.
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

// An option of either table, as the parser, --help and the manual page see
// it: the command line's own, or one of an export's.
struct Option {
  // The views look into the texts of the two tables and own nothing, so those texts must outlive
  // the list.
  std::string_view name;
  char shortName = 0;
  std::string_view valueName;  // empty for a switch
  bool valueOptional = false;
  // Points at the row's own range. The pointer itself is set for every option; it is the optional
  // behind it that may be empty, so readers can dereference it without a test.
  const std::optional<NumberRange>* range = nullptr;
  const std::optional<NumberRange>* range2 = nullptr;
  std::string_view help;
  std::string_view manual;
  // Exactly one of apply and exported is set: Apply looks at this one first and uses exported when
  // it is null.
  ApplyOption apply = nullptr;             // the command line's own
  const ExportOption* exported = nullptr;  // else the export's
};

// The command line's own rows have one range each; this empty one fills their second place, so
// that range2 can be dereferenced like range.
const std::optional<NumberRange> kNoRange;

// Both tables in the order of --help: the export's rows where the command
// line's table marks their place.
const std::vector<Option>& AllOptions() {
  // Built on the first call and not changed afterwards, so the pointers that the Find functions
  // return stay valid for the rest of the run.
  static const std::vector<Option> options = [] {
    std::vector<Option> all;
    for (const OptionSpec& own : kOptions) {
      // The marker row becomes the whole of the export's table and adds no option of its own.
      if (own.name == nullptr) {
        for (const ExportOption& option : ExportOptions()) {
          // A null apply and a pointer to the table's row make Apply hand the value to
          // ApplyExportOption.
          all.push_back({option.name, 0, option.valueName, option.valueOptional, &option.range,
                         &option.range2, option.help, option.manual, nullptr, &option});
        }
        continue;
      }
      // A string_view must not be built from a null pointer, so an option without a value gets an
      // empty name; the parser tests for that.
      all.push_back({own.name, own.shortName, own.valueName != nullptr ? own.valueName : "",
                     own.valueOptional, &own.range, &kNoRange, own.help, own.manual, own.apply, nullptr});
    }
    return all;
  }();
  return options;
}

// Needs the full name without "--". Abbreviations are not accepted, unlike with getopt_long:
// "--prog" finds nothing. The own options and the export's are searched alike; null means unknown.
const Option* FindLongOption(std::string_view name) {
  for (const Option& option : AllOptions()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const Option* FindShortOption(char name) {
  for (const Option& option : AllOptions()) {
    // Most rows have no short name; testing for 0 first keeps a NUL character from matching them.
    if (option.shortName != 0 && name == option.shortName) return &option;
  }
  return nullptr;
}

const QtOption* FindQtOption(std::string_view name) {
  // Takes off one dash, so "--platform" and "-platform" both find the same entry. A value after
  // "=" must have been cut off before, as NameOf does.
  if (name.starts_with("--")) name.remove_prefix(1);
  for (const QtOption& option : kQtOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Starts from a fresh CommandLine, so nothing that was parsed before the error reaches the caller
// with it.
CommandLine UsageError(std::string why) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(why);
  return line;
}

// Walks the arguments; advances index past the values it takes.
class Parser {
 public:
  // Keeps a reference, so the arguments must outlive the parser. The state is not reset between
  // runs: one parser serves one Run.
  explicit Parser(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

  // Reads the arguments once from left to right. Each Take method handles one option and may move
  // m_index past a value; the first error ends the parse, and Finish judges the combination only
  // after everything has been read.
  CommandLine Run() {
    for (m_index = 0; m_index < m_arguments.size(); ++m_index) {
      const std::string& argument = m_arguments[m_index];
      std::string error;
      // All that follows is an operand even when it starts with a dash, so "-- -take1.txt" names a
      // file.
      if (argument == "--") {
        m_state.operands.insert(m_state.operands.end(), m_arguments.begin() + static_cast<long>(m_index) + 1,
                                m_arguments.end());
        break;
      }
      // A lone "-" means standard input and is an operand, as is an empty argument. Past this
      // point the argument has at least two characters, which the look at argument[1] below relies
      // on.
      if (argument.size() < 2 || argument[0] != '-') {
        m_state.operands.push_back(argument);
        continue;
      }
      // Our own long options win over Qt's "--name" spelling: "--title" is
      // the tag of an export, Qt's window title stays "-title".
      const bool ours = argument.starts_with("--") && FindLongOption(NameOf(argument).substr(2)) != nullptr;
      // Qt's names are tried before the short options, or "-platform" would be read letter by
      // letter as -p, -l and so on. "-h" is not in Qt's table and so reaches TakeShortOptions.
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
  // Without "=", find gives npos and substr returns the whole argument. The result is a view, good
  // only while the argument lives.
  static std::string_view NameOf(std::string_view argument) { return argument.substr(0, argument.find('=')); }

  // The value after "=" or else the next argument; null when there is none.
  const std::string* TakeValue(const std::string& argument) {
    // The first "=" splits, so a value may hold more of them: "--title=a=b" gives "a=b". A value
    // may also be empty, as in "--title=".
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      // Held in a member because a pointer to it is returned; the next value given with "="
      // overwrites it.
      m_inlineValue = argument.substr(equals + 1);
      return &m_inlineValue;
    }
    // Moving m_index on keeps Run from reading the value again as an argument. The next argument
    // is taken whatever it looks like: "--export -" works, and in "--score --json" the key is
    // "--json".
    return m_index + 1 < m_arguments.size() ? &m_arguments[++m_index] : nullptr;
  }

  // Every option, long or short, reaches the state through here. A missing value arrives as an
  // empty string, so functions that need one must refuse the empty string themselves.
  std::string Apply(const Option& option, const std::string* value) {
    const std::string given = value != nullptr ? *value : std::string();
    if (option.apply != nullptr) return option.apply(m_state, given);
    // Names of the table's rows end in their literal's NUL.
    const char* name = option.name.data();
    // Noted even for values that merely repeat a default, since the later checks ask whether an
    // option was given, not what it changed.
    m_state.exportOnlyOptions.push_back(name);
    return ApplyExportOption(m_state.line.job, *option.exported, given);
  }

  std::string TakeLongOption(const std::string& argument) {
    const std::string_view name = NameOf(argument).substr(2);
    const Option* option = FindLongOption(name);
    if (option == nullptr) return "unknown option '" + std::string(NameOf(argument)) + "'";
    const bool hasInlineValue = argument.find('=') != std::string::npos;
    if (option->valueOptional) {
      // A following argument is left alone: in "--progress chart.svg" the file becomes an operand,
      // which FinishProgress then takes as OUT.
      if (!hasInlineValue) return Apply(*option, nullptr);
      // Cannot be null here, because the argument is known to hold "=".
      const std::string* value = TakeValue(argument);
      if (value->empty()) return "option '--" + std::string(name) + "=' needs a value after '='";
      return Apply(*option, value);
    }
    // A switch must refuse "=value", or "--json=no" would silently turn JSON on.
    if (option->valueName.empty()) {
      if (hasInlineValue) return "option '--" + std::string(name) + "' takes no value";
      return Apply(*option, nullptr);
    }
    const std::string* value = TakeValue(argument);
    if (value == nullptr)
      return "option '--" + std::string(name) + "' needs a value (" + std::string(option->valueName) + ")";
    return Apply(*option, value);
  }

  // -h; a value-taking short option would take the rest of the argument or
  // the next one, as getopt does.
  std::string TakeShortOptions(const std::string& argument) {
    // Several switches may share one dash. Each letter is looked up by itself, and an unknown one
    // ends the group with an error.
    for (size_t at = 1; at < argument.size(); ++at) {
      const Option* option = FindShortOption(argument[at]);
      if (option == nullptr) return "unknown option '-" + std::string(1, argument[at]) + "'";
      if (option->valueName.empty()) {
        std::string error = Apply(*option, nullptr);
        // An action such as help ends the group, so the letters after it are not examined; Run
        // then returns the line.
        if (!error.empty() || m_state.line.action != CommandLine::Action::kRunWindow) return error;
        continue;
      }
      // Text attached to the letter is the value; only when there is none is the next argument
      // used. rest must live until Apply returns, because value may point at it.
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
    // Run has already found this name in the table, so the pointer is not null.
    const QtOption& option = *FindQtOption(name);
    if (!option.takesValue) {
      // The sizes differ as soon as an "=" follows, so "-reverse=1" is refused.
      if (name.size() != argument.size()) return "Qt's option '" + name + "' takes no value";
      m_state.line.qtArguments.push_back(name);
      return {};
    }
    const std::string* value = TakeValue(argument);
    if (value == nullptr) return "Qt's option '" + name + "' needs a value";
    // "-platform=xcb" ends up as the two entries "-platform" and "xcb", the form that Qt reads.
    // The name keeps the dashes it was given with.
    m_state.line.qtArguments.push_back(name);
    m_state.line.qtArguments.push_back(*value);
    return {};
  }

  // Chooses the action from what was collected. The order matters: --lessons and --course come
  // first so that their own methods can name whatever clashes with them, and options that depend
  // on an absent main option are refused before the operands are taken for a practice text.
  CommandLine Finish() {
    CommandLine& line = m_state.line;
    const bool exporting = m_state.exportOption != nullptr;
    if (line.lessons) return FinishLessons();
    if (!line.course.empty()) return FinishCourse();
    if (m_state.courseOption != nullptr)
      return UsageError(std::string(m_state.courseOption) + " goes with --course");
    if (m_state.learning) return FinishLearning();
    // Reached without --score, --progress or --drill, so --json or --no-history has nothing to act
    // on.
    if (m_state.learningOption != nullptr) {
      return UsageError(std::string(m_state.learningOption) + " goes with --score");
    }
    if (m_state.operands.size() > 1) {
      CommandLine error = UsageError("give at most one practice text file");
      // Tells the caller that a window was wanted, since a desktop can start the program with
      // several files and nobody would see standard error there.
      error.windowLaunch = !exporting;
      return error;
    }
    // Without an operand the file stays empty: a window then opens without a text, and for an
    // export ValidateOptions judges whether a source is missing.
    if (!m_state.operands.empty()) line.job.source.file = m_state.operands.front();
    if (!exporting) return FinishWindowLaunch();
    if (!line.qtArguments.empty()) {
      return UsageError("Qt's option '" + line.qtArguments.front() +
                        "' goes with a window launch, not an export");
    }
    line.action = CommandLine::Action::kExport;
    // Checks options against each other, which no single Apply call can do. Checks that need the
    // format wait for FinishFiles.
    if (const std::string error = ValidateOptions(line.job); !error.empty()) return UsageError(error);
    return FinishFormat();
  }

  // The course file says everything an export would be told.
  CommandLine FinishCourse() {
    // Each group of options that --course excludes is tested in turn, so that the message can name
    // the one that clashes. --out, --jobs and --start are not tested because they belong here.
    CommandLine& line = m_state.line;
    if (m_state.exportOption != nullptr)
      return UsageError(std::string("--course does not go with ") + m_state.exportOption);
    if (m_state.learning) return UsageError("--course does not go with --score, --progress or --drill");
    if (!m_state.exportOnlyOptions.empty()) {
      // Shows how to write it instead: "--course c.ini --speed 20" answers that --speed goes in
      // the course file with --course: speed = VALUE. Only the first such option is named.
      return UsageError("--" + std::string(m_state.exportOnlyOptions.front()) +
                        " goes in the course file with --course: " + m_state.exportOnlyOptions.front() +
                        " = VALUE");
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
      // When several learning options were given, the message names one of them, --progress before
      // --drill before --score.
      return UsageError(std::string(line.progress ? "--progress"
                                    : line.drill  ? "--drill"
                                                  : "--score") +
                        " does not go with " + m_state.exportOption);
    }
    // Adds three truth values: "--score K --drill" gives 1 + 0 + 1 = 2 and is refused, while one
    // of them alone gives 1.
    if (!line.scoreKey.empty() + line.progress.has_value() + line.drill > 1) {
      return UsageError("give one of --score, --progress and --drill");
    }
    if (!line.qtArguments.empty()) {
      return UsageError("Qt's option '" + line.qtArguments.front() + "' goes with a window launch");
    }
    const std::vector<std::string>& operands = m_state.operands;
    // What follows these two lines is for --score alone; the other two have their own rules for
    // files and options.
    if (line.progress) return FinishProgress();
    if (line.drill) return FinishDrill();
    // A key that does not say its lesson is told it with --koch.
    for (const char* option : m_state.exportOnlyOptions) {
      // Compared as a string_view so that the characters count; two plain pointers would compare
      // addresses.
      if (std::string_view(option) != "koch")
        return UsageError("--" + std::string(option) + " does not go with --score");
    }
    // Exactly one operand, the copy; the key came as the option's value. "--score KEY" alone and
    // "--score KEY A B" each get their own message.
    if (operands.size() != 1) {
      return UsageError(operands.empty() ? "--score needs the copy: --score KEY COPY"
                                         : "--score takes one copy: --score KEY COPY");
    }
    // ValidateOptions runs for exports alone, so the upper end of the lessons is checked here.
    if (line.job.source.koch && *line.job.source.koch > kLastKochLesson)
      return UsageError(KochLessonError(std::to_string(*line.job.source.koch)));
    // Standard input can be read through once, so it cannot supply both texts.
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
    // The export options that a drill shares. An option missing from this list is refused with
    // --drill, so a new one has to be added here to be accepted.
    constexpr std::string_view kDrillOptions[] = {"koch", "speed", "wpm", "tone", "count", "seed", "focus"};
    for (const char* option : m_state.exportOnlyOptions) {
      // Searching string_views for a C string compares the text, not the addresses.
      if (std::find(std::begin(kDrillOptions), std::end(kDrillOptions), option) == std::end(kDrillOptions)) {
        return UsageError("--" + std::string(option) + " does not go with --drill");
      }
    }
    // --no-history is not refused, because a drill adds to the history as a score does.
    if (line.json) return UsageError("--json does not go with --drill");
    if (!m_state.operands.empty()) return UsageError("--drill takes no file");
    // The lesson decides which characters are drilled and has no default. The next test keeps it
    // within the course, as for --score.
    if (!line.job.source.koch) return UsageError("--drill needs the lesson: --koch N");
    if (*line.job.source.koch > kLastKochLesson)
      return UsageError(KochLessonError(std::to_string(*line.job.source.koch)));
    // Both set the same thing in different units, so neither could win. Exports get their checks
    // from ValidateOptions, which is not called for a drill.
    if (line.job.timing.speed && line.job.timing.wpm)
      return UsageError("give one of --speed (units per second) and --wpm (words per minute)");
    line.action = CommandLine::Action::kDrill;
    return line;
  }

  CommandLine FinishProgress() {
    CommandLine& line = m_state.line;
    // Drawing the history takes nothing but OUT. For the message, an export option goes before
    // --json, and --json before --no-history.
    if (!m_state.exportOnlyOptions.empty() || line.json || line.noHistory) {
      const std::string option = !m_state.exportOnlyOptions.empty()
                                     ? std::string("--") + m_state.exportOnlyOptions.front()
                                 : line.json ? std::string("--json")
                                             : std::string("--no-history");
      return UsageError(option + " does not go with --progress");
    }
    // OUT may come as "--progress=a.svg" or as an operand, "--progress a.svg", but not both ways
    // at once.
    if (m_state.operands.size() > 1 || (!line.progress->empty() && !m_state.operands.empty())) {
      return UsageError("--progress takes at most one file: --progress [OUT]");
    }
    // From here on both spellings look the same, and an empty value means the summary on standard
    // output.
    if (!m_state.operands.empty()) line.progress = m_state.operands.front();
    // The ending alone picks the format, so an unknown one is refused before any history is read.
    // The summary needs no format and skips the test.
    if (!line.progress->empty() && !ProgressFormatForPath(*line.progress)) {
      return UsageError("--progress draws into a file ending in .svg, .png or .html, not '" + *line.progress +
                        "'");
    }
    line.action = CommandLine::Action::kProgress;
    return line;
  }

  // The lesson window keeps its own settings: it takes Qt's options alone.
  CommandLine FinishLessons() {
    CommandLine& line = m_state.line;
    // Finds the first option that clashes, or null. courseOption is looked at as well, because
    // --out, --jobs or --start may stand here without --course. Qt's options are not tested, so
    // they stay in the line for the window.
    const char* other = m_state.exportOption     ? m_state.exportOption
                        : !line.course.empty()   ? "--course"
                        : m_state.courseOption   ? m_state.courseOption
                        : m_state.learning       ? (line.progress ? "--progress"
                                                    : line.drill  ? "--drill"
                                                                  : "--score")
                        : m_state.learningOption ? m_state.learningOption
                                                 : nullptr;
    if (other != nullptr) return UsageError(std::string("--lessons does not go with ") + other);
    if (!m_state.exportOnlyOptions.empty())
      return UsageError("--lessons does not go with --" + std::string(m_state.exportOnlyOptions.front()));
    if (!m_state.operands.empty()) return UsageError("--lessons takes no file");
    // Set this late because Run would have stopped at once had the option itself changed the
    // action.
    line.action = CommandLine::Action::kRunLessons;
    return line;
  }

  CommandLine FinishWindowLaunch() {
    // An export option without an export would have no effect, so it is refused rather than
    // ignored.
    if (!m_state.exportOnlyOptions.empty()) {
      return UsageError("--" + std::string(m_state.exportOnlyOptions.front()) +
                        " goes with --export or --wav");
    }
    if (m_state.line.job.source.file == "-") {
      return UsageError("the window cannot read standard input: '-' as the file goes with --export or --wav");
    }
    // The action still has its starting value, kRunWindow, since nothing on this path changed it.
    return m_state.line;
  }

  CommandLine FinishFormat() {
    CommandLine& line = m_state.line;
    ExportJob::Output& output = line.job.output;
    // Asked of the list of given options because output.format alone does not show whether the
    // user chose it.
    const bool formatGiven = std::find(m_state.exportOnlyOptions.begin(), m_state.exportOnlyOptions.end(),
                                       std::string_view("format")) != m_state.exportOnlyOptions.end();
    if (std::string_view(m_state.exportOption) == "--wav") {
      // "--wav=a.wav --format=wav" repeats itself and passes; any other format contradicts --wav
      // and is refused.
      if (formatGiven && output.format != AudioFormat::kWav) {
        return UsageError("--wav always writes WAV; give --export for another format");
      }
      // A name such as "a.mp3" is allowed but earns a warning, since the file will hold WAV. A
      // name without a known extension passes without one.
      const std::optional<AudioFormat> named = AudioFormatForPath(output.path);
      if (named && *named != AudioFormat::kWav) {
        line.job.warnings.push_back("--wav writes WAV, whatever the name: '" + output.path +
                                    "' will hold WAV (--export " + output.path + " writes that format)");
      }
      output.format = AudioFormat::kWav;
      return FinishFiles();
    }
    // A given format wins over the extension of the name and is not compared with it here.
    if (formatGiven) return FinishFiles();
    // Tested before the extension so that the message can explain the case of standard output.
    if (output.path == "-") {
      return UsageError("standard output has no extension to tell the format: give --format, one of " +
                        ExtensionList());
    }
    const std::optional<AudioFormat> format = AudioFormatForPath(output.path);
    if (!format) {
      return UsageError("cannot tell the format of '" + output.path + "': the extensions known are " +
                        ExtensionList() + " (or give --format)");
    }
    output.format = *format;
    return FinishFiles();
  }

  // All export routes end here, once output.format is settled, because ValidateFormat depends on
  // it. Warnings gathered on the way stay in the job.
  CommandLine FinishFiles() {
    if (const std::string error = ValidateFormat(m_state.line.job); !error.empty()) return UsageError(error);
    return m_state.line;
  }

  const std::vector<std::string>& m_arguments;
  // Shared with TakeValue and TakeShortOptions, which move it onto a value they take; the loop in
  // Run then steps past it.
  size_t m_index = 0;
  // Backs the pointer that TakeValue returns for "--name=value".
  std::string m_inlineValue;
  ParseState m_state;
};

// "  -h, --help" or "      --speed=N", padded to the help column.
std::string OptionHead(const Option& option) {
  std::string head = option.shortName != 0 ? std::string("  -") + option.shortName + ", " : "      ";
  head += "--";
  head += option.name;
  // A required value reads "=N" and an optional one "[=OUT]", with the brackets around the "="
  // because the value counts only after it. The padding is added by OptionHelp.
  if (!option.valueName.empty()) {
    head += (option.valueOptional ? "[=" : "=") + std::string(option.valueName) +
            (option.valueOptional ? "]" : "");
  }
  return head;
}

// The option's help in lines of at most width characters: filled, but a
// range is never split, and a line end in the text always ends a line.
std::vector<std::string> WrappedHelp(const Option& option, size_t width) {
  // Puts the option's ranges into its text first, so that they are wrapped along with the words.
  const std::string text = WithRanges(option.help, *option.range, *option.range2, false);
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  for (std::string paragraph; std::getline(paragraphs, paragraph);) {
    // Every line of the text starts a new output line, so an empty one stays as an empty line.
    lines.emplace_back();
    std::istringstream words(paragraph);
    for (std::string word; words >> word;) {
      // The \x01 characters hold the parts of a range together while >> splits at white space.
      // They turn into spaces one for one, so the width measured next is right.
      std::replace(word.begin(), word.end(), '\x01', ' ');
      // The 1 is the space before the word. At width 56 a line of 50 takes a word of 5 (50 + 1 + 5
      // = 56), but one of 6 starts a new line. A word longer than the width gets a line of its own
      // and runs over.
      if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
      lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
  }
  return lines;
}

std::string OptionHelp(const Option& option) {
  // Together the two make lines of at most 78 characters, as long as no single word is wider than
  // the help column.
  constexpr size_t kHelpColumn = 22;
  constexpr size_t kHelpWidth = 56;
  std::string text = OptionHead(option);
  // "      --speed=N" has 15 characters and gets 7 spaces. "      --progress[=OUT]" has 22, which
  // leaves no gap, so its help starts on the next line, indented to the column.
  text += text.size() < kHelpColumn ? std::string(kHelpColumn - text.size(), ' ')
                                    : "\n" + std::string(kHelpColumn, ' ');
  const std::vector<std::string> lines = WrappedHelp(option, kHelpWidth);
  // The first line follows the head or the indent already written; the others need their own
  // indent.
  for (size_t i = 0; i < lines.size(); ++i)
    text += (i > 0 ? std::string(kHelpColumn, ' ') : "") + lines[i] + '\n';
  return text;
}

// "\-\-speed" as roff writes a long name.
std::string RoffName(std::string_view name) {
  std::string text = "\\-\\-";
  // A bare hyphen may be typeset as a hyphen rather than a minus, and then could not be copied
  // into a shell, so each is escaped: "no-history" becomes "\-\-no\-history".
  for (char ch : name) text += ch == '-' ? std::string("\\-") : std::string(1, ch);
  return text;
}

// The heading of an option's entry: ".BI \-\-speed= N", ".B \-\-random",
// ".BR \-\-speak [ =\fIVOICE\fP ]", ".BR \-\-help \", \" \-h".
std::string ManualHead(const Option& option) {
  const std::string name = RoffName(option.name);
  const std::string value(option.valueName);
  // The quotes make the comma and space one macro argument, which .BR sets in roman between the
  // two bold names. This branch writes no value name, so it suits switches.
  if (option.shortName != 0) return ".BR " + name + " \", \" \\-" + std::string(1, option.shortName);
  if (value.empty()) return ".B " + name;
  if (option.valueOptional) return ".BR " + name + " [ =\\fI" + value + "\\fP ]";
  // .BI sets its arguments in bold and italic by turns and joins them without a space, so the name
  // with its "=" comes out bold and the value italic.
  return ".BI " + name + "= " + value;
}

}  // namespace

// The views point into the export's table and hold no text of their own. The command line's own
// options are left out.
std::vector<std::string_view> ExportOptionNames() {
  std::vector<std::string_view> names;
  for (const ExportOption& option : ExportOptions()) names.push_back(option.name);
  return names;
}

std::string ManualOptionsText() {
  std::string text;
  for (const Option& option : AllOptions()) {
    // Each .TP starts an entry whose first line is the heading and whose body is the manual text,
    // so the heading must stay on a single line.
    text += ".TP\n" + ManualHead(option) + '\n';
    text += WithRanges(option.manual, *option.range, *option.range2) + '\n';
  }
  return text;
}

// The arguments must not include the program's name, which would be taken for the practice text
// file. The parser lives for this one call and the result is returned by value.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Run();
}

std::string UsageText() {
  std::string text =
      "Usage: sorvane [FILE]\n"
      "  or:  sorvane --lessons\n"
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
  // Only this part follows the tables; the usage lines before it and the notes after it are
  // written by hand, so a changed option may need a change there too.
  for (const Option& option : AllOptions()) text += OptionHelp(option);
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
