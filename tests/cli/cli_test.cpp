// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "res/version.h"
#include "support/envelope_decoder.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> arguments;
  CommandLine::Action action;
  // For a usage error: words its message must hold. Otherwise: what the
  // parsed line must hold beyond its action (null for nothing more).
  std::string errorHas = {};
  std::function<void(const CommandLine&)> check = nullptr;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, RecognisesTheAction) {
  const ParseCase& c = GetParam();
  CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action) << line.error;
  if (c.action == CommandLine::Action::kUsageError) {
    EXPECT_FALSE(line.error.empty());
    EXPECT_NE(line.error.find(c.errorHas), std::string::npos) << line.error;
  } else {
    EXPECT_EQ(line.error, "");
  }
  if (c.check) c.check(line);
}

using A = CommandLine::Action;
using Strings = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cli, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"nothing", {}, A::kRunWindow}, ParseCase{"one_file", {"a.txt"}, A::kRunWindow},
        ParseCase{"dash_file",
                  {"--", "-odd.txt"},
                  A::kRunWindow,
                  {},
                  [](const CommandLine& l) { EXPECT_EQ(l.job.source.file, "-odd.txt"); }},
        ParseCase{"help", {"--help"}, A::kHelp}, ParseCase{"short_help", {"-h"}, A::kHelp},
        ParseCase{"help_after_options", {"--wav", "o.wav", "-h"}, A::kHelp},
        ParseCase{"version", {"--version"}, A::kVersion},
        ParseCase{"export", {"--wav", "o.wav", "--speed", "10", "--tone", "600", "f"}, A::kExport},
        ParseCase{"export_random", {"--wav", "o.wav", "--random"}, A::kExport},
        // --opt=value and --opt value alike, a value that starts with a dash
        // taken as the value.
        ParseCase{"equals_values",
                  {"--export=o.flac", "--speed=20", "--tone=700", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) {
                    EXPECT_EQ(l.job.output.path, "o.flac");
                    EXPECT_EQ(l.job.output.format, AudioFormat::kFlac);
                    EXPECT_EQ(l.job.timing.speed, 20u);
                    EXPECT_EQ(l.job.sound.tone, 700u);
                  }},
        ParseCase{"value_with_equals_sign",
                  {"--wav=a=b.wav", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) { EXPECT_EQ(l.job.output.path, "a=b.wav"); }},
        ParseCase{"speed_empty_value", {"--wav", "o", "--speed=", "f"}, A::kUsageError, "3 to 255"},
        ParseCase{"random_with_value", {"--wav", "o", "--random=yes"}, A::kUsageError, "takes no value"},
        ParseCase{"unknown_long_with_value", {"--spd=3"}, A::kUsageError, "'--spd'"},
        ParseCase{"unknown_short", {"-x"}, A::kUsageError, "'-x'"},
        // - is standard input for an export, nothing the window can read.
        ParseCase{"stdin_input",
                  {"--wav", "o.wav", "-"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) { EXPECT_EQ(l.job.source.file, "-"); }},
        ParseCase{"stdin_at_window_launch", {"-"}, A::kUsageError, "standard input"},
        // --export - needs --format; --format wins over an extension.
        ParseCase{"stdout_with_format",
                  {"--export", "-", "--format", "ogg", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) {
                    EXPECT_EQ(l.job.output.path, "-");
                    EXPECT_EQ(l.job.output.format, AudioFormat::kOggVorbis);
                  }},
        ParseCase{"stdout_without_format", {"--export", "-", "f"}, A::kUsageError, "--format"},
        // A tone above half the file's rate would fold back to another one;
        // half the rate itself is kept, as at 44,100 samples a second.
        ParseCase{"tone_above_half_the_file_rate",
                  {"--export", "o.mp3", "--rate", "8000", "--tone", "5000", "f"},
                  A::kUsageError,
                  "--tone of 5000 Hz is above half of the file's 8000 samples a second (4000 Hz)"},
        ParseCase{"tone_above_half_the_rate_a_low_bitrate_picks",
                  {"--export", "o.mp3", "--bitrate", "16", "--tone", "12000", "f"},
                  A::kUsageError,
                  "22050 samples a second (11025 Hz)"},
        ParseCase{"tone_at_half_the_rate", {"--export", "o.flac", "--tone", "22050", "f"}, A::kExport},
        ParseCase{"tone_at_half_a_low_rate",
                  {"--export", "o.ogg", "--rate", "8000", "--tone", "4000", "f"},
                  A::kExport},
        ParseCase{"opus_at_the_default_rate", {"--export", "o.opus", "--rate", "44100", "f"}, A::kExport},
        ParseCase{"unknown_encoding",
                  {"--export", "o.mp3", "--wabun", "--encoding", "KLINGON", "f"},
                  A::kUsageError,
                  "--encoding takes the name of a text encoding iconv knows"},
        ParseCase{"score_key_and_copy_both_standard_input",
                  {"--score", "-", "-"},
                  A::kUsageError,
                  "cannot read both the key and the copy from standard input"},
        ParseCase{"format_dot_and_case",
                  {"--export=o", "--format=.FLAC", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) { EXPECT_EQ(l.job.output.format, AudioFormat::kFlac); }},
        ParseCase{"format_over_extension",
                  {"--export=o.flac", "--format=wav", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) { EXPECT_EQ(l.job.output.format, AudioFormat::kWav); }},
        ParseCase{"format_unknown", {"--export=o", "--format=aiff", "f"}, A::kUsageError, "wav, flac"},
        ParseCase{"format_not_wav_with_wav", {"--wav=o", "--format=flac", "f"}, A::kUsageError, "--wav"},
        ParseCase{"format_at_window_launch", {"--format=wav"}, A::kUsageError, "--export"},
        ParseCase{"unknown_extension", {"--export", "o.aiff", "f"}, A::kUsageError, "wav, flac"},
        ParseCase{"two_files", {"a", "b"}, A::kUsageError},
        ParseCase{"unknown_switch", {"--loud"}, A::kUsageError},
        ParseCase{"wav_without_name", {"--wav"}, A::kUsageError, "needs a value"},
        ParseCase{"wav_twice", {"--wav", "a.wav", "--export", "b.wav", "f"}, A::kUsageError, "once"},
        ParseCase{"wav_without_text", {"--wav", "o.wav"}, A::kUsageError},
        ParseCase{"random_and_file", {"--wav", "o.wav", "--random", "f"}, A::kUsageError},
        ParseCase{"speed_too_low", {"--wav", "o", "--speed", "2", "f"}, A::kUsageError, "3 to 255"},
        ParseCase{"speed_too_high", {"--wav", "o", "--speed", "256", "f"}, A::kUsageError},
        ParseCase{"speed_not_a_number", {"--wav", "o", "--speed", "10x", "f"}, A::kUsageError},
        ParseCase{"speed_negative", {"--wav", "o", "--speed", "-5", "f"}, A::kUsageError, "'-5'"},
        ParseCase{"speed_missing", {"--wav", "o", "f", "--speed"}, A::kUsageError},
        // Tones fold back above half the sample rate.
        ParseCase{"tone_zero", {"--wav", "o", "--tone", "0", "f"}, A::kUsageError, "1 to 22050"},
        ParseCase{"tone_half_the_rate", {"--wav", "o", "--tone", "22050", "f"}, A::kExport},
        ParseCase{
            "tone_above_half_the_rate", {"--wav", "o", "--tone", "22051", "f"}, A::kUsageError, "1 to 22050"},
        ParseCase{"tone_folding_back", {"--wav", "o", "--tone=30000", "f"}, A::kUsageError, "'30000'"},
        ParseCase{"speed_without_wav", {"--speed", "10"}, A::kUsageError, "--speed"},
        // Qt's own options go on to Qt at a window launch, values apart.
        ParseCase{"qt_options",
                  {"-platform", "offscreen", "-style=fusion", "a.txt", "-reverse", "--display", ":1"},
                  A::kRunWindow,
                  {},
                  [](const CommandLine& l) {
                    EXPECT_EQ(l.job.source.file, "a.txt");
                    EXPECT_EQ(l.qtArguments, (Strings{"-platform", "offscreen", "-style", "fusion",
                                                      "-reverse", "--display", ":1"}));
                  }},
        ParseCase{"qt_option_without_value", {"-platform"}, A::kUsageError, "'-platform'"},
        ParseCase{"qt_flag_with_value", {"-reverse=1"}, A::kUsageError, "'-reverse'"},
        ParseCase{"qt_option_with_export",
                  {"--wav", "o.wav", "-style", "fusion", "f"},
                  A::kUsageError,
                  "window launch"},
        ParseCase{"force",
                  {"--wav", "o.wav", "--force", "f"},
                  A::kExport,
                  {},
                  [](const CommandLine& l) { EXPECT_TRUE(l.job.source.force); }},
        ParseCase{"force_with_random",
                  {"--wav", "o.wav", "--random", "--force"},
                  A::kUsageError,
                  "--force goes with a practice text file"},
        ParseCase{"force_at_a_window_launch", {"--force", "f"}, A::kUsageError, "--export"},
        ParseCase{"qt_option_after_double_dash",
                  {"--", "-platform"},
                  A::kRunWindow,
                  {},
                  [](const CommandLine& l) {
                    EXPECT_EQ(l.job.source.file, "-platform");
                    EXPECT_TRUE(l.qtArguments.empty());
                  }}),
    [](const auto& row) { return std::string(row.param.name); });

int RunTool(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  std::ostringstream outStream;
  std::ostringstream errStream;
  int status = RunCommandLineTool(ParseCommandLine(arguments), outStream, errStream);
  out = outStream.str();
  err = errStream.str();
  return status;
}

std::vector<uint8_t> WavData(const std::string& wav) {
  return std::vector<uint8_t>(wav.begin() + 44, wav.end());
}

uint32_t LittleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// The export reads the settings file: point it at an empty folder of its own,
// never at the user's.
class WavExport : public ::testing::Test {
 protected:
  WavExport() : m_config("XDG_CONFIG_HOME", m_configDir.Path().string()) {}

  std::string SettingsFile() const { return m_configDir.File("Sorvane.ini"); }
  size_t ConfigEntries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_configDir.Path()), {}));
  }

  TempDir m_configDir;
  ScopedEnvironment m_config;
};

TEST_F(WavExport, WritesExactlyTheKeyedStream) {
  TempDir dir;
  std::string text = dir.Write("lesson.txt", "CQ cq DE\r\nJA1-ZZ <EE EE> ?.,'");
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("out.wav"), "--speed", "10", "--tone", "600", "--lead-in", "0", text},
                    out, err),
            0)
      << err;
  std::string wav = TempDir::Read(dir.File("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(LittleEndian(wav, 4), wav.size() - 8);
  EXPECT_EQ(LittleEndian(wav, 24), 44100u);
  EXPECT_EQ(LittleEndian(wav, 28), 44100u);
  EXPECT_EQ(LittleEndian(wav, 32), 0x00080001u) << "block align 1, 8 bits";
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(LittleEndian(wav, 40), wav.size() - 44);
  // The file-input text: a space, then the text with CR LF as one line end.
  // Without a lead-in, the window's stream itself.
  EXPECT_EQ(WavData(wav), morse_reference::Stream(" CQ cq DE\rJA1-ZZ <EE EE> ?.,'", 10, 600));
}

TEST_F(WavExport, WithoutSettingsDefaultsToSpeedSevenAndEightHundredHertz) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.Write("t.txt", "PARIS")}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("o.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" PARIS", 7, 800)));
  EXPECT_EQ(ConfigEntries(), 0u) << "an export writes no settings file";
}

TEST_F(WavExport, SavedSettingsAreTheDefaultsAndSwitchesOverrideThem) {
  const std::string saved("\x1E\xDC\x05\x07", 4);  // speed 30, 1500 Hz
  m_configDir.Write("Sorvane.ini", saved);
  TempDir dir;
  const std::string text = dir.Write("t.txt", "PARIS");
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("a.wav"), text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("a.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" PARIS", 30, 1500)));
  ASSERT_EQ(RunTool({"--wav", dir.File("b.wav"), "--speed", "10", text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("b.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" PARIS", 10, 1500)));
  ASSERT_EQ(RunTool({"--wav", dir.File("c.wav"), "--tone", "600", text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("c.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" PARIS", 30, 600)));
  EXPECT_EQ(TempDir::Read(SettingsFile()), saved);
}

TEST_F(WavExport, RandomRendersOneFillAndPrintsItsText) {
  // Fast speeds keep the recordings short: 1,000 characters at speed 7 are
  // some 80 million samples.
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    std::vector<std::string> switches;
    std::string allowed;
    uint32_t speed, tone;
  };
  const Case cases[] = {
      {"no settings: letters and spaces",
       std::nullopt,
       {"--speed", "30"},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ ",
       30,
       800},
      {"saved: digits only, speed 30, 600 Hz", std::string("\x1E\x58\x02\x02", 4), {}, "0123456789", 30, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.settings) m_configDir.Write("Sorvane.ini", *c.settings);
    const size_t entries = ConfigEntries();
    TempDir dir;
    std::string out, err;
    std::vector<std::string> arguments = {"--wav", dir.File("r.wav"), "--random"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    ASSERT_EQ(RunTool(arguments, out, err), 0) << err;
    ASSERT_EQ(out.size(), 1001u);
    ASSERT_EQ(out.back(), '\n');
    const std::string text = out.substr(0, 1000);
    EXPECT_EQ(text.find_first_not_of(c.allowed), std::string::npos) << text;
    EXPECT_EQ(text.find("  "), std::string::npos);
    EXPECT_EQ(WavData(TempDir::Read(dir.File("r.wav"))),
              morse_reference::LeadIn(morse_reference::Stream(text, c.speed, c.tone)));
    EXPECT_EQ(ConfigEntries(), entries) << "an export writes no settings file";
  }
}

TEST_F(WavExport, ReportsFilesItCannotUse) {
  TempDir dir;
  std::string out, err;
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.File("missing.txt")}, out, err), 1);
  EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
  EXPECT_EQ(RunTool({"--wav", dir.File("no/folder/o.wav"), dir.Write("t.txt", "E")}, out, err), 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  EXPECT_EQ(RunTool({"--wav", dir.File("no/folder/o.wav"), "--random"}, out, err), 1);
  EXPECT_EQ(out, "") << "no answer key without its recording";
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.Path().string()}, out, err), 1) << "a folder is no text";
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
}

TEST(ParseCommandLine, OnlyAWindowLaunchWithTwoFilesIsAWindowError) {
  EXPECT_TRUE(ParseCommandLine({"a.txt", "b.txt"}).windowLaunch);
  EXPECT_FALSE(ParseCommandLine({"--wav", "o.wav", "a.txt", "b.txt"}).windowLaunch);
  EXPECT_FALSE(ParseCommandLine({"--loud"}).windowLaunch);
}

TEST_F(WavExport, BadUsageExitsWithTwoAndCreatesNothing) {
  TempDir dir;
  const std::string text = dir.Write("t.txt", "E");
  std::string out, err;
  EXPECT_EQ(RunTool({"--speed", "1"}, out, err), 2);
  EXPECT_NE(err.find("--help"), std::string::npos);
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), "--tone", "30000", text}, out, err), 2);
  EXPECT_NE(err.find("1 to 22050"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
}

TEST(CommandLineTexts, VersionSaysReleaseCopyrightLicenceAndNoWarranty) {
  std::string out, err;
  ASSERT_EQ(RunTool({"--version"}, out, err), 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), std::string("Sorvane ") + kSorvaneRelease);
  for (const char* line : {"\nCopyright (C) ", "\nLicense GPL-3.0-or-later: GNU GPL version 3 or later",
                           "\nThis is free software", "\nThere is NO WARRANTY"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

TEST(CommandLineTexts, HelpListsEveryOptionWithinEightyColumns) {
  std::string out, err;
  ASSERT_EQ(RunTool({"-h"}, out, err), 0);
  for (const char* option :
       {"-h, --help", "--version", "--export=OUT", "--wav=OUT", "--format=EXT", "--random", "--speed=N",
        "--tone=HZ", "1 to 22050", "-platform", "standard input", "--force", "{SK}"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Standard input pointed at a file for as long as it lives.
class ScopedStandardInput {
 public:
  explicit ScopedStandardInput(const std::string& path) : m_saved(::dup(STDIN_FILENO)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  ~ScopedStandardInput() {
    ::dup2(m_saved, STDIN_FILENO);
    ::close(m_saved);
  }
  ScopedStandardInput(const ScopedStandardInput&) = delete;
  ScopedStandardInput& operator=(const ScopedStandardInput&) = delete;

 private:
  int m_saved;
};

TEST_F(WavExport, DashReadsThePracticeTextFromStandardInput) {
  TempDir dir;
  const std::string text = dir.Write("t.txt", "CQ DE JA1ZZ\r\n73");
  ScopedStandardInput input(text);
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("o.wav"), "--speed", "20", "-"}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("o.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" CQ DE JA1ZZ\r73", 20, 800)));
  // The file standard input comes from is the input like a named one.
  ScopedStandardInput again(text);
  EXPECT_EQ(RunTool({"--wav", text, "--speed", "20", "-"}, out, err), 1);
  EXPECT_NE(err.find("practice text file itself"), std::string::npos) << err;
  EXPECT_EQ(TempDir::Read(text), "CQ DE JA1ZZ\r\n73");
}

// A file that is no text, or has nothing to send, is refused: exit 1, one
// message, and the recording and key left as they were. --force exports
// what can be sent of a file refused as no text, never an empty one.
TEST_F(WavExport, RefusesFilesThatAreNoTextOrHaveNothingToSend) {
  struct Case {
    const char* name;
    std::string bytes;
    bool force;
    int status;
    std::string errHas;
  };
  const Case cases[] = {
      {"empty file", "", false, 1, "is empty"},
      {"empty file, forced", "", true, 1, "is empty"},
      {"only gaps, braces and switches", "  \r\n\t<>{}", false, 1, "is empty"},
      {"only symbols", "#$%", false, 1, "3 characters that cannot be sent among its 3"},
      {"only symbols, forced", "#$%", true, 1, "is empty"},
      {"NUL bytes", std::string("CQ\0DE", 5), false, 1, "NUL bytes"},
      {"NUL bytes, forced", std::string("CQ\0DE", 5), true, 0, "skipped 1 character"},
      {"ZIP (a .docx)", std::string("PK\x03\x04\x14\0\x06\0word/document.xml", 26), false, 1, "ZIP"},
      {"PDF", "%PDF-1.7\n1 0 obj << /Type /Catalog >>", false, 1, "PDF"},
      {"PDF, forced", "%PDF-1.7\n1 0 obj << /Type /Catalog >>", true, 0, "skipped"},
      {"mostly kana", "カタカナ CQ", false, 1, "not a practice text"},
      {"mostly kana, forced", "カタカナ CQ", true, 0,
       "skipped 4 characters that cannot be sent: 4 non-ASCII"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string wav = dir.Write("o.wav", "old recording");
    const std::string key = dir.Write("o.srt", "old key");
    std::vector<std::string> arguments = {"--wav", wav, "--key", key, dir.Write("t.txt", c.bytes)};
    if (c.force) arguments.insert(arguments.begin(), "--force");
    std::string out, err;
    EXPECT_EQ(RunTool(arguments, out, err), c.status) << err;
    EXPECT_NE(err.find(c.errHas), std::string::npos) << err;
    // The refusal, after the line of what was skipped when anything was.
    const bool skipped = err.starts_with("sorvane: skipped ");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), skipped && c.status != 0 ? 2 : 1) << err;
    if (c.status != 0) {
      EXPECT_NE(err.find("nothing is written"), std::string::npos) << err;
      EXPECT_EQ(TempDir::Read(wav), "old recording");
      EXPECT_EQ(TempDir::Read(key), "old key");
    } else {
      EXPECT_NE(TempDir::Read(wav), "old recording");
    }
  }
  // Standard input is refused alike.
  const TempDir dir;
  ScopedStandardInput input(dir.Write("t.txt", std::string("\0\0", 2)));
  std::string out, err;
  EXPECT_EQ(RunTool({"--wav", dir.File("o.wav"), "-"}, out, err), 1);
  EXPECT_NE(err.find("standard input is not a practice text"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
}

TEST_F(WavExport, ATextWithEveryCharacterSendableSaysNothing) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.Write("t.txt", "CQ DE JA1ABC/P {AR}\n")}, out, err), 0);
  EXPECT_EQ(err, "");
}

// The command line's alphabet, rendered and read back by ear: punctuation
// and prosigns keyed with the letters' timing, a prosign as one character.
TEST_F(WavExport, KeysPunctuationProsignsAndFullWidthText) {
  struct Case {
    const char* text;
    std::vector<std::string> switches;
    std::string elements;
  };
  const Case cases[] = {
      {"JA1ABC/P", {}, ".--- .- .---- .- -... -.-. -..-. .--."},
      {"5W=+-", {}, "..... .-- -...- .-.-. -....-"},
      {"(73):\"@;!&", {}, "-.--. --... ...-- -.--.- ---... .-..-. .--.-. -.-.-. -.-.-- .-..."},
      {"{SK}\nCQ", {}, "...-.- | -.-. --.-"},
      {"{SK}\r\nCQ", {}, "...-.- | -.-. --.-"},
      {"{AR}K {BT} {KN} {AS} {SOS} {HH}", {}, ".-.-. -.- | -...- | -.--. | .-... | ...---... | ........"},
      // '<' and '>' keep their meaning: without a gap after '>' the next
      // character joins the run.
      {"<SK> CQ", {}, "...-.- | -.-. --.-"},
      {"<SK>CQ", {}, "...-.--.-. --.-"},
      // With Farnsworth timing a prosign keeps the character speed inside;
      // the gap after it, at spacing speed 5, is 12 units of speed 20.
      {"{BT}E", {"--farnsworth", "5"}, "-...- | ."},
      // Soft edges shape each mark of a prosign as of any character.
      {"{SOS} & /", {"--edges", "5"}, "...---... | .-... | -..-."},
      {"ＣＱ　ＤＥ　ＪＡ１ＡＢＣ／Ｐ", {}, "-.-. --.- | -.. . | .--- .- .---- .- -... -.-. -..-. .--."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    std::vector<std::string> arguments = {"--wav", dir.File("o.wav"), "--speed", "20"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    arguments.push_back(dir.Write("t.txt", c.text));
    std::string out, err;
    ASSERT_EQ(RunTool(arguments, out, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(envelope_decoder::Elements(envelope_decoder::ReadAudio(dir.File("o.wav")), 20), c.elements);
  }
}

TEST_F(WavExport, FullWidthTextSoundsAsItsAsciiTwin) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("a.wav"), dir.Write("a.txt", "ＣＱ　ＤＥ　ＪＡ１ＡＢＣ")}, out, err),
            0)
      << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("a.wav"))),
            morse_reference::LeadIn(morse_reference::Stream(" CQ DE JA1ABC", 7, 800)));
}

TEST_F(WavExport, AnswerKeysShowPunctuationAndProsignsAsWritten) {
  TempDir dir;
  const std::string text = dir.Write("t.txt", "ｃｑ de JA1ABC/P {kn}\n{SK}");
  std::string out, err;
  ASSERT_EQ(
      RunTool({"--wav", dir.File("o.wav"), "--speed", "30", "--key", dir.File("k.srt"), text}, out, err), 0)
      << err;
  const std::string srt = TempDir::Read(dir.File("k.srt"));
  for (const char* cue : {"\ncq\n", "\nde\n", "\nJA1ABC/P\n", "\n{KN}\n", "\n{SK}\n"}) {
    EXPECT_NE(srt.find(cue), std::string::npos) << cue << " in " << srt;
  }
  ASSERT_EQ(
      RunTool({"--wav", dir.File("o.wav"), "--speed", "30", "--key", dir.File("k.txt"), text}, out, err), 0);
  EXPECT_EQ(TempDir::Read(dir.File("k.txt")), "cq de JA1ABC/P {KN}\n{SK}\n");
}

TEST_F(WavExport, SaysInOneLineHowManyCharactersOfWhichKindsItSkipped) {
  TempDir dir;
  const std::string text = dir.Write("t.txt", "CQ DE JA1ABC #1 ü K} caf\xE9 73");
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("o.wav"), "--speed", "30", text}, out, err), 0) << err;
  EXPECT_EQ(err,
            "sorvane: skipped 4 characters that cannot be sent: 1 non-ASCII, 1 symbol, 1 brace, 1 byte not "
            "UTF-8\n");
}

}  // namespace
