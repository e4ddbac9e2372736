// SPDX-License-Identifier: GPL-3.0-or-later
// A settings file of any bytes, loaded and saved: the saved file is always
// the four bytes of the values in effect, and loading it gives those values
// again. XDG_CONFIG_HOME points at a folder of the run's own.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/audio/recording_wave_out.h"
#include "settings/settings_file.h"
#include "sound/morse_sound.h"
#include "text/random_text.h"

namespace {

struct Settings {
  uint32_t speed;
  uint32_t tone;
  int alphabet;
  int numbers;
  int spaces;

  bool operator==(const Settings&) const = default;
};

// The sounder and the random generator, which hold the settings.
struct Holders {
  CMorseSound sound{std::make_unique<RecordingWaveOut>()};
  CRandomText random{1, 0, 0};

  void Set(const Settings& s) {
    sound.SetSpeed(s.speed);
    sound.SetTone(s.tone);
    random.Configure(s.alphabet, s.numbers, s.spaces);
  }
  Settings Get() const {
    Settings s{sound.GetSpeed(), sound.GetTone(), 0, 0, 0};
    random.GetConfig(&s.alphabet, &s.numbers, &s.spaces);
    return s;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const FuzzFolder& Folder() {
  static const FuzzFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ::setenv("XDG_CONFIG_HOME", Folder().Path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto first = std::make_unique<Holders>();
  static const auto second = std::make_unique<Holders>();
  const std::string path = SettingsFilePath();
  FUZZ_CHECK(std::filesystem::path(path).parent_path() == Folder().Path());
  Folder().Write("Sorvane.ini", data, size);

  const Settings before{20, 1000, 0, 1, 1};
  first->Set(before);
  LoadSettings(first->sound, first->random);
  const Settings loaded = first->Get();
  if (size >= 4) {
    FUZZ_CHECK(loaded.speed == std::max<uint32_t>(data[0], CMorseSound::kMinSpeed));
    FUZZ_CHECK(loaded.tone == (uint32_t{data[1]} | uint32_t{data[2]} << 8));
  } else {
    FUZZ_CHECK(loaded.speed == 7);
    FUZZ_CHECK(loaded.tone == before.tone);
  }

  SaveSettings(first->sound, first->random);
  const std::string saved = ReadFile(path);
  FUZZ_CHECK(saved.size() == 4);

  second->Set({3, 1, 1, 1, 0});
  LoadSettings(second->sound, second->random);
  FUZZ_CHECK(second->Get() == loaded);
  SaveSettings(second->sound, second->random);
  FUZZ_CHECK(ReadFile(path) == saved);
  return 0;
}
