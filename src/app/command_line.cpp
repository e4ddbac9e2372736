/*
 * Turns the argument strings into one CommandLine value and builds the help text. ParseCommandLine
 * walks the arguments once; a bad one ends the walk with a value from UsageError, while checks
 * that need the whole line, such as how many files were named, wait until after the loop. The
 * result is only returned: the caller acts on its action field. Help and the unknown-extension
 * message both draw on SupportedAudioFormats, so they name the same formats.
 */
#include "app/command_line.h"

#include <charconv>
#include <optional>

namespace {

// Accepts plain decimal digits only. from_chars skips no spaces and takes no sign for an unsigned
// value, and it reports empty or overflowing text as an error; comparing stop with end refuses
// leftovers, so "20x" fails at the x.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t lowest, uint32_t highest) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

// "the extensions known are .wav, .flac, ..." for this build.
std::string ExtensionList() {
  std::string list = "the extensions known are";
  const char* separator = " ";
  for (const AudioFormatName& name : SupportedAudioFormats()) {
    list += separator;
    list += '.';
    list += name.extension;
    separator = ", ";
  }
  return list;
}

// Starts from a fresh CommandLine, so switches already parsed are dropped and windowLaunch stays
// false unless the caller sets it.
CommandLine UsageError(std::string why) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(why);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool exporting = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Moves i onto the value, so the loop does not read it again as an option. The value is taken
    // as it stands, even with a leading dash: "--wav -" sets output to "-".
    auto value = [&]() -> const std::string* { return i + 1 < arguments.size() ? &arguments[++i] : nullptr; };
    // Returns at once, so later arguments go unchecked, but a mistake before it is reported
    // instead.
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (argument == "--wav" || argument == "--export") {
      const std::string* out = value();
      if (out == nullptr) return UsageError(argument + " needs the name of the file to write");
      // Refuses a repeat of the same switch as well as a mix of the two.
      if (exporting) return UsageError("give one of --wav and --export, once");
      exporting = true;
      line.output = *out;
      if (argument == "--export") {
        std::optional<AudioFormat> format = AudioFormatForPath(*out);
        if (!format) return UsageError("cannot tell the format of '" + *out + "': " + ExtensionList());
        line.format = *format;
      }
    } else if (argument == "--speed") {
      const std::string* text = value();
      if (text == nullptr) return UsageError("--speed needs a number");
      // An empty optional here means the number was refused; a repeated switch replaces the
      // earlier value.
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
      // Everything after "--" is a file name, even with a leading dash; the + 1 skips the "--"
      // itself.
      files.insert(files.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" is too short to get here and counts as a file name.
      return UsageError("unknown option '" + argument + "'");
    } else {
      files.push_back(argument);
    }
  }
  if (files.size() > 1) {
    CommandLine error = UsageError("give at most one practice text file");
    // Without an export switch the names may come from a desktop launch, so main can show this
    // error in a box too.
    error.windowLaunch = !exporting;
    return error;
  }
  if (!files.empty()) line.file = files.front();
  if (!exporting) {
    if (line.speed || line.tone || line.random)
      return UsageError("--speed, --tone and --random go with --export or --wav");
    return line;
  }
  line.action = CommandLine::Action::kExport;
  // Equal sides mean both sources were given or neither: with --random and a file both are true,
  // with neither both are false. An empty file name counts as none.
  if (line.random == !line.file.empty()) {
    return UsageError(line.random ? "--random takes no practice text file"
                                  : "an export needs a practice text file or --random");
  }
  return line;
}

std::string UsageText() {
  std::string formats;
  // Each name brings its own leading space, which completes the indent of the list in the text
  // below.
  for (const AudioFormatName& name : SupportedAudioFormats()) formats += std::string(" .") + name.extension;
  return "Usage: sorvane [FILE]\n"
         "       sorvane --export OUT [--speed N] [--tone HZ] (FILE | --random)\n"
         "       sorvane --wav OUT.wav [--speed N] [--tone HZ] (FILE | --random)\n"
         "\n"
         "Without --export or --wav, opens the practice window; FILE becomes the text\n"
         "of file input.\n"
         "\n"
         "  --export OUT   render the practice text as Morse into OUT instead of opening\n"
         "                 the window, in the format OUT's extension names:\n"
         "                " +
         formats +
         "\n"
         "  --wav OUT.wav  the same, always as WAV (8-bit unsigned mono PCM, 44,100\n"
         "                 samples per second), whatever OUT's name; - is standard\n"
         "                 output\n"
         "  FILE           the text to render: a space, then the characters of FILE\n"
         "                 that can be sent, as file input sends them\n"
         "  --random       render one fill of random practice text (1,000 characters)\n"
         "                 and print that text, the answer key, on standard output\n"
         "                 (on standard error when the recording goes there)\n"
         "  --speed N      units per second, 3 to 255 (default: the saved speed)\n"
         "  --tone HZ      tone in hertz, 1 to 65535 (default: the saved tone)\n"
         "  --help         show this text\n"
         "  --version      show the version\n"
         "\n"
         "OUT may also be a device or a FIFO, which is written as it stands. An export\n"
         "never writes over FILE or a read-only file, and leaves no partial file.\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage,\n"
         "128+N stopped by signal N.\n";
}
