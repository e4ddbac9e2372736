// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "export/export_options.h"

namespace {

// The long names --help gives its options under: "  -h, --help",
// "      --speed=N".
std::set<std::string> HelpOptions() {
  std::set<std::string> names;
  std::istringstream lines(UsageText());
  const std::regex head(R"(^(?:  -\w, |      )--([a-z][a-z-]*))");
  for (std::string line; std::getline(lines, line);) {
    if (std::smatch match; std::regex_search(line, match, head)) names.insert(match[1]);
  }
  return names;
}

// The long names of the manual page's entries: the line after each ".TP".
std::set<std::string> ManualOptions() {
  std::set<std::string> names;
  std::istringstream lines(ManualOptionsText());
  const std::regex head(R"(^\.B[IR]? \\-\\-((?:[a-z]|\\-)+))");
  bool heading = false;
  for (std::string line; std::getline(lines, line);) {
    if (std::smatch match; heading && std::regex_search(line, match, head)) {
      names.insert(std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-"));
    }
    heading = line == ".TP";
  }
  return names;
}

TEST(ManualOptions, NameTheSameOptionsAsHelp) {
  const std::set<std::string> help = HelpOptions();
  const std::set<std::string> manual = ManualOptions();
  for (const char* option : {"export", "wav", "speed", "qsb", "speak", "course", "help"}) {
    EXPECT_TRUE(help.contains(option)) << option;
  }
  EXPECT_EQ(help, manual);
}

// Each range is written once, in the table: --help and the manual page put
// it in where their texts name it, and the parser's message gives the same.
TEST(ManualOptions, GiveEachRangeAsTheParserChecksIt) {
  const std::string manual = ManualOptionsText();
  EXPECT_EQ(manual.find("{range"), std::string::npos);
  EXPECT_EQ(UsageText().find("{range"), std::string::npos);
  for (const ExportOption& option : ExportOptions()) {
    if (!option.TakesValue() || !option.range || option.range->style == NumberRange::Style::kUnshown)
      continue;
    const std::string range = option.range->Text();
    const std::string error =
        ParseCommandLine({"--wav=o.wav", "--" + std::string(option.name) + "=99999999", "f.txt"}).error;
    if (option.name != "seed") {
      EXPECT_NE(error.find(range), std::string::npos) << option.name << ": " << error;
    }
    if (option.help.find("{range}") != std::string::npos) {
      EXPECT_NE(UsageText().find(range), std::string::npos) << option.name;
    }
  }
}

}  // namespace
