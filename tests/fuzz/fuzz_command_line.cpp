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

// Splits the fuzz input into an argument list, parses it and tests the result according to the
// action the parser chose. Help, version and voices are traced back to an option that asks for
// them, while the remaining actions have the job's fields tested against their ranges and against
// each other. A second parse of the same list then has to agree with the first. Splitting makes
// one more argument than there are NUL bytes, so "a" and a NUL give "a" and an empty string,
// whereas empty input gives no arguments.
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
  // Only the prefix counts, so "-hx" passes too. "--help" does not, its second character being a
  // dash, which is why the caller looks for it separately.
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
      // Optional fields below are tested as "unset, or within range"; the short-circuit keeps an
      // unset one from being dereferenced.
      FUZZ_CHECK(line.error.empty());
      FUZZ_CHECK(line.job.source.file.empty() || IsArgument(arguments, line.job.source.file));
      FUZZ_CHECK(!line.job.timing.speed || (*line.job.timing.speed >= 3 && *line.job.timing.speed <= 255));
      FUZZ_CHECK(!line.job.sound.tone ||
                 (*line.job.sound.tone >= 1 && *line.job.sound.tone <= kMaxExportTone));
      // Must stay strictly below the main speed: at speed 20 it may be 3 to 19, and with no speed
      // given the bound is 255, so 254 still passes.
      FUZZ_CHECK(!line.job.timing.farnsworth ||
                 (*line.job.timing.farnsworth >= 3 &&
                  *line.job.timing.farnsworth < line.job.timing.speed.value_or(255)));
      // Wabun has lessons of its own past the Latin code's 40.
      FUZZ_CHECK(!line.job.source.koch ||
                 (*line.job.source.koch >= 2 && *line.job.source.koch <= (line.job.source.wabun ? 52 : 40)));
      FUZZ_CHECK(!line.job.source.wabun || line.job.source.material == ExportJob::Material::kNone);
      FUZZ_CHECK(!line.job.sound.fist || (*line.job.sound.fist >= 1 && *line.job.sound.fist <= 25));
      FUZZ_CHECK(!line.job.source.count || (*line.job.source.count >= 1 && *line.job.source.count <= 65536));
      FUZZ_CHECK(!line.job.timing.rampMinutes ||
                 (*line.job.timing.rampMinutes >= 0.1 && *line.job.timing.rampMinutes <= 600));
      // A ramp target needs a ramp length and must exceed the speed. With no speed given it is
      // compared with 3, the lowest speed accepted, so a target of 3 fails.
      FUZZ_CHECK(!line.job.timing.rampTo || (line.job.timing.rampMinutes &&
                                             *line.job.timing.rampTo > line.job.timing.speed.value_or(3)));
      FUZZ_CHECK(line.job.key.path.empty() ||
                 (KeyFormatForPath(line.job.key.path) && line.job.key.path != line.job.output.path));
      FUZZ_CHECK(!line.job.sound.edges || (*line.job.sound.edges >= 0 && *line.job.sound.edges <= 10));
      FUZZ_CHECK(!line.job.timing.wordSpace ||
                 (*line.job.timing.wordSpace >= 5 && *line.job.timing.wordSpace <= 50));
      FUZZ_CHECK(!line.job.sound.noise || (*line.job.sound.noise >= -10 && *line.job.sound.noise <= 30));
      FUZZ_CHECK(!line.job.sound.speak || !line.job.sound.speak->empty());
      // A pause without speech text fails, even one within 0 to 60.
      FUZZ_CHECK(!line.job.sound.speakPause || (line.job.sound.speak && *line.job.sound.speakPause >= 0 &&
                                                *line.job.sound.speakPause <= 60));
      // Zero passes with any output path, but a nonzero chapter length rules out "-".
      FUZZ_CHECK(line.job.output.chapterMinutes <= 1440 &&
                 (line.job.output.chapterMinutes == 0 || line.job.output.path != "-"));
      FUZZ_CHECK(!line.job.tags.title || !line.job.tags.title->empty());
      // Qt's options go only to a window, each with its value when it takes one.
      FUZZ_CHECK(line.action == Action::kRunWindow || line.qtArguments.empty());
      FUZZ_CHECK(line.job.source.file != "-" || line.action == Action::kExport);
      break;
  }
  // State kept between calls would make a result depend on earlier input, and a second parse can
  // reveal it. The comparison covers the action, error, source file and Qt arguments, not the
  // other job fields.
  const CommandLine again = ParseCommandLine(arguments);
  FUZZ_CHECK(again.action == line.action && again.error == line.error &&
             again.job.source.file == line.job.source.file && again.qtArguments == line.qtArguments);
  return 0;
}
