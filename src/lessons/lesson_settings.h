// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/export_job.h"

// What the lesson window keeps between runs, in a file of its own
// (LessonSettingsPath), never the practice window's four-byte one.
struct LessonSettings {
  // The Koch course in the Latin code, or in Wabun (kana).
  enum class Course { kLatin, kWabun };
  // Band conditions as a few named presets; kCustom once a number behind
  // one was changed.
  enum class Band { kNone, kLightNoise, kFading, kCrowded, kCustom };
  // What a lesson sends: groups of the lesson's characters, or material
  // made of them, or a text file.
  enum class Material { kKochGroups, kWords, kCalls, kAbbreviations, kQso, kTextFile };

  // The numbers behind a preset; an unset one is off.
  struct BandNumbers {
    std::optional<double> noise;      // decibels of the tone over the noise
    std::optional<double> qsbDepth;   // decibels of fading
    std::optional<double> qsbPeriod;  // seconds a fade takes
    uint32_t qrm = 0;                 // other stations
    std::optional<double> qrn;        // static crashes a second
    bool operator==(const BandNumbers&) const = default;
  };

  Course course = Course::kLatin;
  uint32_t characterWpm = 20;
  uint32_t effectiveWpm = 12;  // Farnsworth spacing; the character speed for none
  uint32_t tone = 600;         // hertz
  double minutes = 2;
  bool softEdges = true;
  Band band = Band::kNone;
  BandNumbers numbers;
  Material material = Material::kKochGroups;
  std::string textFile;

  bool operator==(const LessonSettings&) const = default;
};

// The ranges the window offers and a read accepts.
inline constexpr uint32_t kLessonMinWpm = 5;
inline constexpr uint32_t kLessonMaxWpm = 60;
inline constexpr uint32_t kLessonMinEffectiveWpm = 2;
inline constexpr uint32_t kLessonMinTone = 200;
inline constexpr uint32_t kLessonMaxTone = 1500;
inline constexpr double kLessonMinMinutes = 0.5;
inline constexpr double kLessonMaxMinutes = 30;

// The numbers behind preset (kCustom: none).
LessonSettings::BandNumbers PresetNumbers(LessonSettings::Band preset);

// $XDG_CONFIG_HOME/sorvane/lessons.conf (~/.config when it is unset or
// relative); empty when neither it nor HOME is set.
std::string LessonSettingsPath();

// Reads the settings from path: one "name=value" a line. A missing file
// gives the defaults; a value that does not read or is out of range keeps
// its default and is named in warning, as is a file that cannot be read.
LessonSettings LoadLessonSettings(const std::string& path, std::string& warning);

// Writes settings to path (its folder made when missing) as a save should:
// the old file stays whole until the new one is complete. False with the
// reason in error.
bool SaveLessonSettings(const LessonSettings& settings, const std::string& path, std::string& error);

// The export job of Koch lesson koch (of settings' course) with settings, its
// practice drawn from seed: rendered live by the lesson window, and to a
// file the same. A Wabun lesson sends its kana in groups, or a text file:
// the English material has no kana.
ExportJob LessonJob(const LessonSettings& settings, uint32_t koch, uint32_t seed);
