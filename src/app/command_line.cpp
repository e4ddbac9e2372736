#include "app/command_line.h"

#include <charconv>

namespace {

std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t lowest, uint32_t highest) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

CommandLine UsageError(std::string why) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(why);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool wav = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string* { return i + 1 < arguments.size() ? &arguments[++i] : nullptr; };
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (argument == "--wav") {
      const std::string* out = value();
      if (out == nullptr) return UsageError("--wav needs the name of the WAV file to write");
      wav = true;
      line.wavOutput = *out;
    } else if (argument == "--speed") {
      const std::string* text = value();
      if (text == nullptr) return UsageError("--speed needs a number");
      line.speed = ParseNumber(*text, 3, 255);
      if (!line.speed) return UsageError("--speed takes units per second from 3 to 255, not '" + *text + "'");
    } else if (argument == "--tone") {
      const std::string* text = value();
      if (text == nullptr) return UsageError("--tone needs a number");
      line.tone = ParseNumber(*text, 1, 65535);
      if (!line.tone) return UsageError("--tone takes hertz from 1 to 65535, not '" + *text + "'");
    } else if (argument == "--random") {
      line.random = true;
    } else if (argument == "--") {
      files.insert(files.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option '" + argument + "'");
    } else {
      files.push_back(argument);
    }
  }
  if (files.size() > 1) return UsageError("give at most one practice text file");
  if (!files.empty()) line.file = files.front();
  if (!wav) {
    if (line.speed || line.tone || line.random)
      return UsageError("--speed, --tone and --random go with --wav");
    return line;
  }
  line.action = CommandLine::Action::kExportWav;
  if (line.random == !line.file.empty()) {
    return UsageError(line.random ? "--random takes no practice text file"
                                  : "--wav needs a practice text file or --random");
  }
  return line;
}

std::string UsageText() {
  return "Usage: sorvane [FILE]\n"
         "       sorvane --wav OUT.wav [--speed N] [--tone HZ] (FILE | --random)\n"
         "\n"
         "Without --wav, opens the practice window; FILE becomes the text of file input.\n"
         "\n"
         "  --wav OUT.wav  render the practice text as Morse into OUT.wav\n"
         "                 (8-bit unsigned mono PCM, 44,100 samples per second)\n"
         "                 instead of opening the window\n"
         "  FILE           the text to render: a space, then the characters of FILE\n"
         "                 that can be sent, as file input sends them\n"
         "  --random       render one fill of random practice text (1,000 characters)\n"
         "                 and print that text, the answer key, on standard output\n"
         "  --speed N      units per second, 3 to 255 (default: the saved speed)\n"
         "  --tone HZ      tone in hertz, 1 to 65535 (default: the saved tone)\n"
         "  --help         show this text\n"
         "  --version      show the version\n";
}
