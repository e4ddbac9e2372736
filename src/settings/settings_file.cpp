// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files/binary_file.h"
#include "platform/files/output_file.h"
#include "sound/morse_sound.h"
#include "text/random_text.h"

namespace {

constexpr const char* kFileName = "Sorvane.ini";
constexpr size_t kFileSize = 4;
// A first run starts at the third grade rather than at the sounder's own 10.
constexpr uint32_t kSpeedWithoutFile = 7;

constexpr uint8_t kFlagAlphabet = 1;
constexpr uint8_t kFlagNumbers = 2;
constexpr uint8_t kFlagSpaces = 4;

// The variable's value; empty when it is unset.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Creates the missing folders of the path, private to the user as
// configuration folders usually are. A failure shows when the file is opened.
void CreateFolders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(folder, error)) return;
  if (folder.has_relative_path()) CreateFolders(folder.parent_path());
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

std::string SettingsFilePath() {
  // Relative values are ignored, as the base-directory convention asks: they
  // would depend on the folder the program happens to start in.
  std::string folder = EnvironmentValue("XDG_CONFIG_HOME");
  if (!folder.empty() && folder.front() == '/') return (std::filesystem::path(folder) / kFileName).string();
  std::string home = EnvironmentValue("HOME");
  if (home.empty()) return {};
  return (std::filesystem::path(home) / ".config" / kFileName).string();
}

void LoadSettings(CMorseSound& sound, CRandomText& random) {
  std::array<uint8_t, kFileSize> bytes{};
  size_t count = 0;
  std::string path = SettingsFilePath();
  BinaryFile file;
  if (!path.empty() && file.OpenRead(path)) {
    // A file that breaks off while it is read counts as no file at all.
    try {
      count = file.Read(bytes.data(), bytes.size());
    } catch (const FileError&) {
      count = 0;
    }
    file.Close();
  }
  if (count < kFileSize) {
    // Missing, unreadable or cut short: the bytes that are there may be the
    // start of anything, so none of them is trusted.
    sound.SetSpeed(kSpeedWithoutFile);
    return;
  }
  // The sounder keys anything slower than its minimum at the minimum; the
  // loaded value says so too, so that it is also what the next save writes.
  sound.SetSpeed(std::max<uint32_t>(bytes[0], CMorseSound::kMinSpeed));
  sound.SetTone(bytes[1] + 256u * bytes[2]);
  random.Configure((bytes[3] & kFlagAlphabet) != 0 ? 1 : 0, (bytes[3] & kFlagNumbers) != 0 ? 1 : 0,
                   (bytes[3] & kFlagSpaces) != 0 ? 1 : 0);
}

void SaveSettings(const CMorseSound& sound, const CRandomText& random) {
  std::string path = SettingsFilePath();
  if (path.empty()) return;
  const uint32_t speed = sound.GetSpeed();
  const uint32_t tone = sound.GetTone();
  int alphabet = 0;
  int numbers = 0;
  int spaces = 0;
  random.GetConfig(&alphabet, &numbers, &spaces);
  const std::array<uint8_t, kFileSize> bytes = {
      static_cast<uint8_t>(speed & 0xFF),
      static_cast<uint8_t>(tone & 0xFF),
      static_cast<uint8_t>((tone >> 8) & 0xFF),
      static_cast<uint8_t>((alphabet != 0 ? kFlagAlphabet : 0) | (numbers != 0 ? kFlagNumbers : 0) |
                           (spaces != 0 ? kFlagSpaces : 0)),
  };

  CreateFolders(std::filesystem::path(path).parent_path());
  // Saved as a plain create-or-truncate write would be, without its risks: a
  // read-only file stays as it is, a link is written through to its target,
  // the file keeps its mode and owner, and the four bytes go into a temporary
  // file renamed over the old one wherever the folder allows it, so a failed
  // write never leaves a short file. A FIFO, device or socket in the file's
  // place is left alone: opening it could wait for ever for a reader while
  // the program quits. Nothing is reported: the next run starts from the old
  // file or the defaults.
  OutputOptions options;
  options.regularOnly = true;
  OutputFile file;
  if (file.Open(path, options) && file.Write(bytes.data(), bytes.size())) file.Commit();
}
