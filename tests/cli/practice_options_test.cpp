// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using Strings = std::vector<std::string>;

// ParseCommandLine is called directly, without running the tool. Three lines are parsed: one with
// --speed, one without practice options and one with --wpm, since --speed and --wpm exclude each
// other. Both spellings, --name=value and --name value, are mixed.
TEST(PracticeOptions, ParseIntoTheirFields) {
  // The values have to satisfy the rules between options too: --farnsworth 12 is below --speed 20,
  // --ramp-to 25 is above it, and --count and --seed go with --koch. The seed 4294967295 is the
  // largest allowed, 2^32 - 1; one more is refused in the seed_too_big row below. The capital
  // ending of o.VTT is accepted, and the path is kept as typed.
  const CommandLine line =
      ParseCommandLine({"--export=o.ogg", "--koch", "5", "--count=120", "--seed", "4294967295", "--speed",
                        "20", "--farnsworth=12", "--ramp", "0.5", "--ramp-to=25", "--key", "o.VTT"});
  ASSERT_EQ(line.action, CommandLine::Action::kExport) << line.error;
  EXPECT_EQ(line.job.source.koch, 5u);
  EXPECT_EQ(line.job.source.count, 120u);
  EXPECT_EQ(line.job.seed, 4294967295u);
  EXPECT_EQ(line.job.timing.farnsworth, 12u);
  EXPECT_EQ(line.job.timing.rampMinutes, 0.5);
  EXPECT_EQ(line.job.timing.rampTo, 25u);
  EXPECT_EQ(line.job.key.path, "o.VTT");
  const CommandLine plain = ParseCommandLine({"--wav", "o.wav", "f.txt"});
  EXPECT_FALSE(plain.job.timing.farnsworth || plain.job.source.koch || plain.job.source.count ||
               plain.job.seed || plain.job.timing.rampMinutes || plain.job.timing.rampTo ||
               plain.job.timing.wpm || plain.job.timing.farnsworthWpm || plain.job.source.groups ||
               plain.job.source.minutes);
  EXPECT_EQ(plain.job.key.path, "");
  // The default word space depends on the unit of speed: 10 units without --wpm, 7 with it. Seven
  // is what makes PARIS 50 units long, the length words per minute are counted in; with 10 it
  // would be 53.
  EXPECT_EQ(WordSpaceUnits(plain.job), 10u) << "the window's word space";
  EXPECT_EQ(WordSpaceUnits(ParseCommandLine({"--wav", "o.wav", "--wpm", "20", "f.txt"}).job), 7u)
      << "PARIS's";
  // The lead-in has a real default, one second, so it is not among the fields that must test
  // false. The explicit 0 parsed below must replace it and not be read as an option left out.
  EXPECT_EQ(plain.job.timing.leadIn, 1.0);
  // --farnsworth-wpm needs --wpm, and --groups needs --random or --koch, so both are given.
  // --count is left out because it excludes --minutes.
  const CommandLine timed =
      ParseCommandLine({"--export=o.ogg", "--random", "--wpm", "20", "--farnsworth-wpm=12", "--word-space",
                        "7", "--lead-in", "0", "--groups=5", "--minutes", "2.5"});
  ASSERT_EQ(timed.action, CommandLine::Action::kExport) << timed.error;
  EXPECT_EQ(timed.job.timing.wpm, 20u);
  EXPECT_EQ(timed.job.timing.farnsworthWpm, 12u);
  EXPECT_EQ(timed.job.timing.wordSpace, 7u);
  EXPECT_EQ(timed.job.timing.leadIn, 0.0);
  EXPECT_EQ(timed.job.source.groups, 5u);
  EXPECT_EQ(timed.job.source.minutes, 2.5);
}

// Every bad value is a usage error (status 2) whose message names the option
// and what it takes, and nothing is written: neither the recording nor the
// key. The settings file holds speed 10, which the checks against the saved
// speed meet.
struct BadCase {
  // Ends up in the test's name through the lambda at the end of the table, so it must be unique
  // and hold only letters, digits and underscores.
  const char* name;
  // The words TEXT and KEY stand for paths in the test's own folder and are replaced before the
  // run; the rest is passed as it is.
  Strings arguments;  // after --wav OUT
  std::string said;   // what the message must hold
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of BadCase.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadPracticeValues : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPracticeValues, ExitWithTwoAndCreateNothing) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  // The first byte is 10, the saved speed. A row without --speed or --wpm is measured against it:
  // --farnsworth 12 is in range but not below 10, so farnsworth_not_below_saved_speed is refused.
  dir.Write("Sorvane.ini", std::string("\x0A\x20\x03\x05", 4));  // speed 10, 800 Hz
  const std::string text = dir.Write("t.txt", "PARIS");
  // With --wav in front each row is an export, so none is turned away for lacking one.
  Strings arguments = {"--wav", dir.File("o.wav")};
  for (const std::string& argument : GetParam().arguments) {
    // Only an argument that is exactly TEXT or KEY is replaced. A row written as --key=KEY would
    // keep the literal word, so the table gives --key and its value as two arguments.
    arguments.push_back(argument == "TEXT" ? text : argument == "KEY" ? dir.File("o.srt") : argument);
  }
  std::string out, err;
  EXPECT_EQ(RunTool(arguments, out, err), 2);
  EXPECT_NE(err.find(GetParam().said), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
  // Tells something just for the rows that pass --key KEY: they show that the key is not written
  // before the check that refuses the line.
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.srt")));
  EXPECT_EQ(out, "");
}

// Limits are tried just outside: 2 for 3 to 254, 41 for 2 to 40, 65537 for 1 to 65536. Speeds must
// differ strictly, so --farnsworth 20 with --speed 20 is refused. --ramp without --ramp-to uses
// the default end, 30 units per second or 36 WPM (30 * 1.2), which must lie above the speed as
// well. In minutes_past_the_text, 600 minutes at 255 units per second are 9,180,000 units, about
// 140 for each of 65536 characters, far more than one takes. The lambda names each test after its
// row.
INSTANTIATE_TEST_SUITE_P(
    Cli, BadPracticeValues,
    ::testing::Values(
        BadCase{"farnsworth_word",
                {"--farnsworth", "slow", "TEXT", "--key", "KEY"},
                "--farnsworth takes units per second from 3 to 254"},
        BadCase{"farnsworth_below_three", {"--farnsworth", "2", "TEXT"}, "3 to 254"},
        BadCase{"farnsworth_as_fast_as_speed",
                {"--speed", "20", "--farnsworth", "20", "TEXT", "--key", "KEY"},
                "below the speed 20"},
        BadCase{"farnsworth_not_below_saved_speed",
                {"--farnsworth", "12", "TEXT", "--key", "KEY"},
                "below the speed 10 (the saved speed)"},
        BadCase{"koch_one", {"--koch", "1"}, "--koch takes a lesson from 2 to 40"},
        BadCase{"koch_forty_one", {"--koch", "41"}, "2 to 40 (52 with --wabun), not '41'"},
        BadCase{"koch_with_file", {"--koch", "5", "TEXT"}, "--koch takes no practice text file"},
        BadCase{"koch_and_random", {"--koch", "5", "--random"}, "one of --random and --koch"},
        BadCase{"count_zero", {"--random", "--count", "0"}, "--count takes characters from 1 to 65536"},
        BadCase{"count_too_many", {"--koch", "5", "--count", "65537"}, "1 to 65536"},
        BadCase{"count_for_a_file",
                {"--count", "10", "TEXT"},
                "--count goes with generated practice: --random, --koch, --words"},
        BadCase{"seed_negative",
                {"--random", "--seed", "-1"},
                "--seed takes a whole number from 0 to 4294967295"},
        BadCase{"seed_too_big", {"--random", "--seed", "4294967296"}, "0 to 4294967295"},
        BadCase{"seed_for_a_file",
                {"--seed", "1", "TEXT"},
                "--seed goes with --random, --koch, --words, --noise"},
        BadCase{"ramp_zero", {"--ramp", "0", "TEXT"}, "--ramp takes minutes from 0.1 to 600"},
        BadCase{"ramp_too_long", {"--ramp", "601", "TEXT"}, "0.1 to 600"},
        BadCase{"ramp_not_a_number", {"--ramp", "nan", "TEXT", "--key", "KEY"}, "0.1 to 600, not 'nan'"},
        BadCase{"ramp_infinite", {"--ramp", "inf", "TEXT"}, "0.1 to 600"},
        BadCase{"ramp_to_three",
                {"--ramp", "1", "--ramp-to", "3", "TEXT"},
                "--ramp-to takes units per second from 4 to 255"},
        BadCase{"ramp_to_not_above_speed",
                {"--speed", "25", "--ramp", "1", "--ramp-to", "25", "TEXT"},
                "above the speed 25"},
        BadCase{"ramp_default_not_above_speed",
                {"--speed", "40", "--ramp", "1", "TEXT"},
                "not '30' (the default)"},
        BadCase{"ramp_to_without_ramp", {"--ramp-to", "20", "TEXT"}, "--ramp-to goes with --ramp"},
        BadCase{"key_unknown_extension",
                {"--key", "o.mp4", "TEXT"},
                "--key takes a file ending in .srt, .vtt, .lrc or .txt"},
        BadCase{"key_without_extension", {"--key", "answers", "TEXT"}, ".srt, .vtt, .lrc or .txt"},
        BadCase{"key_without_value", {"TEXT", "--key"}, "needs a value (FILE)"},
        // Words per minute, and the speeds given both ways.
        BadCase{"wpm_four", {"--wpm", "4", "TEXT"}, "--wpm takes words per minute from 5 to 300, not '4'"},
        BadCase{"wpm_too_fast", {"--wpm", "301", "TEXT", "--key", "KEY"}, "5 to 300, not '301'"},
        BadCase{"wpm_fraction", {"--wpm", "12.5", "TEXT"}, "--wpm takes words per minute"},
        BadCase{"speed_and_wpm",
                {"--speed", "20", "--wpm", "24", "TEXT", "--key", "KEY"},
                "give one of --speed (units per second) and --wpm"},
        BadCase{"farnsworth_wpm_one", {"--wpm", "20", "--farnsworth-wpm", "1", "TEXT"}, "from 2 to 299"},
        BadCase{"farnsworth_wpm_as_fast_as_wpm",
                {"--wpm", "20", "--farnsworth-wpm", "20", "TEXT", "--key", "KEY"},
                "--farnsworth-wpm takes words per minute from 2 to 299, below --wpm 20 WPM, not '20'"},
        BadCase{"farnsworth_wpm_without_wpm",
                {"--speed", "20", "--farnsworth-wpm", "10", "TEXT"},
                "--farnsworth-wpm goes with --wpm"},
        BadCase{"farnsworth_both_ways",
                {"--wpm", "20", "--farnsworth", "5", "--farnsworth-wpm", "10", "TEXT"},
                "give one of --farnsworth (units per second) and --farnsworth-wpm"},
        BadCase{"farnsworth_units_with_wpm",
                {"--wpm", "20", "--farnsworth", "5", "TEXT"},
                "--farnsworth goes with --speed: with --wpm, give --farnsworth-wpm"},
        BadCase{"ramp_to_wpm_not_above",
                {"--wpm", "40", "--ramp", "1", "TEXT"},
                "--ramp-to takes words per minute up to 300 with --wpm, above --wpm 40 WPM, not '36' (the "
                "default)"},
        BadCase{
            "ramp_to_wpm_too_fast", {"--wpm", "20", "--ramp", "1", "--ramp-to", "301", "TEXT"}, "not '301'"},
        BadCase{"ramp_to_units_too_fast",
                {"--ramp", "1", "--ramp-to", "256", "TEXT"},
                "--ramp-to takes units per second from 4 to 255, above the speed 10 (the saved speed)"},
        BadCase{"word_space_four",
                {"--word-space", "4", "TEXT"},
                "--word-space takes units from 5 to 50, not '4'"},
        BadCase{"word_space_too_wide", {"--word-space", "51", "TEXT", "--key", "KEY"}, "5 to 50"},
        // The lead-in.
        BadCase{"lead_in_negative",
                {"--lead-in", "-1", "TEXT"},
                "--lead-in takes seconds from 0 to 60, not '-1'"},
        BadCase{"lead_in_too_long", {"--lead-in", "60.5", "TEXT", "--key", "KEY"}, "0 to 60"},
        BadCase{"lead_in_not_a_number", {"--lead-in", "nan", "TEXT"}, "0 to 60, not 'nan'"},
        // Groups and minutes.
        BadCase{
            "groups_zero", {"--random", "--groups", "0"}, "--groups takes characters from 1 to 50, not '0'"},
        BadCase{"groups_too_long", {"--koch", "5", "--groups", "51"}, "1 to 50"},
        BadCase{"groups_for_a_file", {"--groups", "5", "TEXT"}, "--groups goes with --random or --koch"},
        BadCase{
            "minutes_too_few", {"--random", "--minutes", "0.05"}, "--minutes takes minutes from 0.1 to 600"},
        BadCase{"minutes_too_many", {"--koch", "5", "--minutes", "601"}, "0.1 to 600, not '601'"},
        BadCase{"minutes_for_a_file",
                {"--minutes", "1", "TEXT", "--key", "KEY"},
                "--minutes goes with generated practice: --random, --koch, --words"},
        BadCase{"minutes_and_count",
                {"--koch", "5", "--minutes", "1", "--count", "100", "--key", "KEY"},
                "give one of --count (characters) and --minutes"},
        // Practice material.
        BadCase{"qso_in_a_koch_lesson", {"--qso", "--koch", "20"}, "--qso sends whole contacts"},
        BadCase{"words_and_random", {"--words", "--random"}, "give one of --random and the material"},
        BadCase{"two_materials", {"--calls", "--abbreviations"}, "give one of --words, --abbreviations"},
        BadCase{"words_with_a_file", {"--words", "TEXT"}, "the material takes no practice text file"},
        BadCase{
            "words_in_groups", {"--abbreviations", "--groups", "3"}, "--groups goes with --random or --koch"},
        BadCase{
            "calls_without_digits", {"--calls", "--koch", "10"}, "make no callsign: a call needs a digit"},
        BadCase{"words_of_no_list", {"--words=/nonexistent/list.txt"}, "cannot open the word list"},
        BadCase{
            "encoding_without_wabun", {"--encoding", "SHIFT_JIS", "TEXT"}, "--encoding goes with --wabun"},
        BadCase{
            "wabun_words", {"--wabun", "--words"}, "--wabun sends kana: it goes with a practice text file"},
        BadCase{"wabun_lesson_past_the_last", {"--koch", "53", "--wabun"}, "not '53'"},
        BadCase{"wabun_focus",
                {"--koch", "9", "--wabun", "--focus", "weak"},
                "--focus goes with practice in the Latin code"},
        // Band conditions.
        BadCase{"qsb_without_depth", {"--qsb", "10", "TEXT"}, "--qsb takes PERIOD,DEPTH"},
        BadCase{"qsb_too_deep", {"--qsb", "10,41", "TEXT"}, "decibels from 1 to 40, not '10,41'"},
        BadCase{"qrm_six", {"--qrm", "6", "TEXT"}, "--qrm takes how many other stations, 1 to 5"},
        BadCase{"qrn_none", {"--qrn", "0", "TEXT"}, "--qrn takes static crashes a second from 0.1 to 20"},
        BadCase{"chirp_too_wide", {"--chirp", "500", "TEXT"}, "--chirp takes hertz from 1 to 200"},
        BadCase{"drift_word", {"--pitch-drift", "far", "TEXT"}, "--pitch-drift takes hertz from 1 to 100"},
        BadCase{"fist_too_uneven", {"--fist", "30", "TEXT"}, "--fist takes a spread in percent from 1 to 25"},
        BadCase{"minutes_past_the_text",
                {"--random", "--groups", "5", "--speed", "255", "--minutes", "600", "--key", "KEY"},
                "--minutes 600 takes more than the 65536 characters a practice text holds"}),
    [](const auto& row) { return std::string(row.param.name); });

// Material is printed as its answer key, lines and all; the same seed gives
// the same text, and --koch keeps to the lesson's characters.
TEST(PracticeOptions, MaterialIsPrintedAndTheSeedRepeatsIt) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  // Exports with the options given and returns what the tool prints. Each call names the same
  // o.ogg, so a recording left by an earlier run must not stop a later one. EXPECT is used because
  // ASSERT needs a function returning void.
  auto run = [&](Strings options) {
    Strings arguments = {"--export", dir.File("o.ogg")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string out, err;
    EXPECT_EQ(RunTool(arguments, out, err), 0) << err;
    return out;
  };
  // Ten characters are asked for, yet the opening alone is 12 long with its spaces: a contact is
  // sent to its end, so the checks expect several lines and the closing sign.
  const std::string qso = run({"--qso", "--seed", "4", "--count", "10"});
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(qso.rfind("CQ CQ CQ DE ", 0), 0u) << qso;
  EXPECT_GE(std::count(qso.begin(), qso.end(), '\n'), 6) << qso;
  EXPECT_NE(qso.find("{SK}"), std::string::npos) << qso;
  EXPECT_EQ(run({"--qso", "--seed", "4", "--count", "10"}), qso);
  // Without this line a generator that ignored the seed would pass the one before.
  EXPECT_NE(run({"--qso", "--seed", "5", "--count", "10"}), qso);
  // Lesson 12 allows the first 12 characters of the order the help prints, KMURESNAPTLW. The next
  // one, I, must not appear.
  const std::string words = run({"--abbreviations", "--koch", "12", "--seed", "1", "--count", "200"});
  EXPECT_GE(words.size(), 200u);
  for (const char ch : words)
    EXPECT_NE(std::string_view("KMURESNAPTLW \n").find(ch), std::string::npos) << ch;
}

// The clash is found by ParseCommandLine itself, without running the tool. --format wav gives the
// recording's format apart from its name, so that both options can be given the ending .srt, which
// --key accepts.
TEST(PracticeOptions, TheKeyCannotBeTheRecording) {
  const CommandLine line =
      ParseCommandLine({"--export", "a.srt", "--format", "wav", "--key", "a.srt", "--random"});
  EXPECT_EQ(line.action, CommandLine::Action::kUsageError);
  EXPECT_NE(line.error.find("--key names the recording itself"), std::string::npos) << line.error;
}

TEST(PracticeOptions, AtAWindowLaunchAreRefused) {
  // Several of these break another rule as well: --ramp-to has no --ramp, and --farnsworth-wpm has
  // no --wpm. The message expected is still the one about the export, so that check must come
  // first.
  for (const char* option :
       {"--farnsworth=5", "--koch=5", "--count=5", "--seed=5", "--ramp=1", "--ramp-to=20", "--key=k.srt",
        "--wpm=20", "--farnsworth-wpm=10", "--word-space=7", "--lead-in=0", "--groups=5", "--minutes=1"}) {
    const CommandLine line = ParseCommandLine({option});
    EXPECT_EQ(line.action, CommandLine::Action::kUsageError) << option;
    EXPECT_NE(line.error.find("goes with --export or --wav"), std::string::npos) << line.error;
  }
}

// Each piece is looked for on its own, anywhere in the help. The ranges repeat those in the
// messages of the BadCase table, so a limit that changes has to change in the help and in both
// tests.
TEST(PracticeOptions, HelpGivesEachWithItsRange) {
  const std::string help = UsageText();
  // The Koch order has 40 characters, which is why the last lesson is 40: lesson 5 ends with E,
  // lesson 12 with W. One unit per second is 1.2 WPM, so 8.4 WPM is 7 units per second.
  for (const char* text : {"--farnsworth=N",
                           "3 to 254",
                           "--koch=N",
                           "2 to 40",
                           "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'",
                           "--count=C",
                           "1 to 65536",
                           "--seed=S",
                           "0 to 4294967295",
                           "--ramp=MINUTES",
                           "0.1 to 600",
                           "--ramp-to=N",
                           "4 to 255",
                           "--key=FILE",
                           ".srt, .vtt or .lrc",
                           "--wpm=N",
                           "5 to 300",
                           "--farnsworth-wpm=N",
                           "2 to 299",
                           "--word-space=UNITS",
                           "5 to 50",
                           "--lead-in=SECONDS",
                           "0 to 60",
                           "--groups=N",
                           "1 to 50",
                           "--minutes=M",
                           "36, 24, 18, 12, 8.4 and 6 WPM"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
