// SPDX-License-Identifier: GPL-3.0-or-later
// Any arguments, split at NUL bytes: the parser always returns, a usage error
// always says why, and what it hands on comes from the arguments within the
// documented ranges.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fuzz_support.h"
#include "render/answer_key.h"

namespace {

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  if (size == 0) return arguments;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(current);
  return arguments;
}

bool IsArgument(const std::vector<std::string>& arguments, const std::string& value) {
  return std::find(arguments.begin(), arguments.end(), value) != arguments.end();
}

// "-h", or a bundle of short options that starts with it ("-hh").
bool HasShortHelp(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument.starts_with("-h"); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> arguments = Arguments(data, size);
  const CommandLine line = ParseCommandLine(arguments);
  using Action = CommandLine::Action;
  switch (line.action) {
    case Action::kUsageError:
      FUZZ_CHECK(!line.error.empty());
      break;
    case Action::kHelp:
      FUZZ_CHECK(IsArgument(arguments, "--help") || HasShortHelp(arguments));
      break;
    case Action::kVersion:
      FUZZ_CHECK(IsArgument(arguments, "--version"));
      break;
    case Action::kVoices:
      FUZZ_CHECK(IsArgument(arguments, "--voices"));
      break;
    default:
      FUZZ_CHECK(line.error.empty());
      FUZZ_CHECK(line.file.empty() || IsArgument(arguments, line.file));
      FUZZ_CHECK(!line.speed || (*line.speed >= 3 && *line.speed <= 255));
      FUZZ_CHECK(!line.tone || (*line.tone >= 1 && *line.tone <= kMaxCommandLineTone));
      FUZZ_CHECK(!line.farnsworth || (*line.farnsworth >= 3 && *line.farnsworth < line.speed.value_or(255)));
      // Wabun has lessons of its own past the Latin code's 40.
      FUZZ_CHECK(!line.koch || (*line.koch >= 2 && *line.koch <= (line.wabun ? 52 : 40)));
      FUZZ_CHECK(!line.wabun || line.material == CommandLine::Material::kNone);
      FUZZ_CHECK(!line.fist || (*line.fist >= 1 && *line.fist <= 25));
      FUZZ_CHECK(!line.count || (*line.count >= 1 && *line.count <= 65536));
      FUZZ_CHECK(!line.rampMinutes || (*line.rampMinutes >= 0.1 && *line.rampMinutes <= 600));
      FUZZ_CHECK(!line.rampTo || (line.rampMinutes && *line.rampTo > line.speed.value_or(3)));
      FUZZ_CHECK(line.keyFile.empty() || (KeyFormatForPath(line.keyFile) && line.keyFile != line.output));
      FUZZ_CHECK(!line.edges || (*line.edges >= 0 && *line.edges <= 10));
      FUZZ_CHECK(!line.wordSpace || (*line.wordSpace >= 5 && *line.wordSpace <= 50));
      FUZZ_CHECK(!line.noise || (*line.noise >= -10 && *line.noise <= 30));
      FUZZ_CHECK(!line.speak || !line.speak->empty());
      FUZZ_CHECK(!line.speakPause || (line.speak && *line.speakPause >= 0 && *line.speakPause <= 60));
      FUZZ_CHECK(line.chapterMinutes <= 1440 && (line.chapterMinutes == 0 || line.output != "-"));
      FUZZ_CHECK(!line.title || !line.title->empty());
      // Qt's options go only to a window, each with its value when it takes one.
      FUZZ_CHECK(line.action == Action::kRunWindow || line.qtArguments.empty());
      FUZZ_CHECK(line.file != "-" || line.action == Action::kExport);
      break;
  }
  const CommandLine again = ParseCommandLine(arguments);
  FUZZ_CHECK(again.action == line.action && again.error == line.error && again.file == line.file &&
             again.qtArguments == line.qtArguments);
  return 0;
}
