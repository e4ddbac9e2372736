#include "app/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> arguments;
  CommandLine::Action action;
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
  }
}

using A = CommandLine::Action;
INSTANTIATE_TEST_SUITE_P(
    Cli, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"nothing", {}, A::kRunWindow}, ParseCase{"one_file", {"a.txt"}, A::kRunWindow},
        ParseCase{"dash_file", {"--", "-odd.txt"}, A::kRunWindow}, ParseCase{"help", {"--help"}, A::kHelp},
        ParseCase{"version", {"--version"}, A::kVersion},
        ParseCase{"export", {"--wav", "o.wav", "--speed", "10", "--tone", "600", "f"}, A::kExport},
        ParseCase{"export_random", {"--wav", "o.wav", "--random"}, A::kExport},
        ParseCase{"two_files", {"a", "b"}, A::kUsageError},
        ParseCase{"unknown_switch", {"--loud"}, A::kUsageError},
        ParseCase{"wav_without_name", {"--wav"}, A::kUsageError},
        ParseCase{"wav_without_text", {"--wav", "o.wav"}, A::kUsageError},
        ParseCase{"random_and_file", {"--wav", "o.wav", "--random", "f"}, A::kUsageError},
        ParseCase{"speed_too_low", {"--wav", "o", "--speed", "2", "f"}, A::kUsageError},
        ParseCase{"speed_too_high", {"--wav", "o", "--speed", "256", "f"}, A::kUsageError},
        ParseCase{"speed_not_a_number", {"--wav", "o", "--speed", "10x", "f"}, A::kUsageError},
        ParseCase{"speed_missing", {"--wav", "o", "f", "--speed"}, A::kUsageError},
        ParseCase{"tone_zero", {"--wav", "o", "--tone", "0", "f"}, A::kUsageError},
        ParseCase{"tone_too_high", {"--wav", "o", "--tone", "65536", "f"}, A::kUsageError},
        ParseCase{"speed_without_wav", {"--speed", "10"}, A::kUsageError}),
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
  ASSERT_EQ(RunTool({"--wav", dir.File("out.wav"), "--speed", "10", "--tone", "600", text}, out, err), 0)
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
  // The file-input text: a space, then the accepted bytes (the LF and the
  // hyphen are dropped).
  EXPECT_EQ(WavData(wav), morse_reference::Stream(" CQ cq DE\rJA1ZZ <EE EE> ?.,'", 10, 600));
}

TEST_F(WavExport, WithoutSettingsDefaultsToSpeedSevenAndEightHundredHertz) {
  TempDir dir;
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("o.wav"), dir.Write("t.txt", "PARIS")}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("o.wav"))), morse_reference::Stream(" PARIS", 7, 800));
  EXPECT_EQ(ConfigEntries(), 0u) << "an export writes no settings file";
}

TEST_F(WavExport, SavedSettingsAreTheDefaultsAndSwitchesOverrideThem) {
  const std::string saved("\x1E\xDC\x05\x07", 4);  // speed 30, 1500 Hz
  m_configDir.Write("Sorvane.ini", saved);
  TempDir dir;
  const std::string text = dir.Write("t.txt", "PARIS");
  std::string out, err;
  ASSERT_EQ(RunTool({"--wav", dir.File("a.wav"), text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("a.wav"))), morse_reference::Stream(" PARIS", 30, 1500));
  ASSERT_EQ(RunTool({"--wav", dir.File("b.wav"), "--speed", "10", text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("b.wav"))), morse_reference::Stream(" PARIS", 10, 1500));
  ASSERT_EQ(RunTool({"--wav", dir.File("c.wav"), "--tone", "600", text}, out, err), 0) << err;
  EXPECT_EQ(WavData(TempDir::Read(dir.File("c.wav"))), morse_reference::Stream(" PARIS", 30, 600));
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
    EXPECT_EQ(WavData(TempDir::Read(dir.File("r.wav"))), morse_reference::Stream(text, c.speed, c.tone));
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

TEST_F(WavExport, BadUsageExitsWithTwoAndHelp) {
  std::string out, err;
  EXPECT_EQ(RunTool({"--speed", "1"}, out, err), 2);
  EXPECT_NE(err.find("--help"), std::string::npos);
  EXPECT_EQ(RunTool({"--version"}, out, err), 0);
  EXPECT_EQ(out, "Sorvane 1.1\n");
  EXPECT_EQ(RunTool({"--help"}, out, err), 0);
  EXPECT_NE(out.find("--wav"), std::string::npos);
}

}  // namespace
