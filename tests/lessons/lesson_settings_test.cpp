// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/lesson_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // caller loads it. It creates no folders; the parent must exist.
  std::ofstream(path) << text;
}

TEST(LessonSettings, KeepEverySettingBetweenRuns) {
  TempDir dir;
  LessonSettings settings;
  settings.course = LessonSettings::Course::kWabun;
  settings.characterWpm = 25;
  settings.effectiveWpm = 15;
  settings.tone = 750;
  settings.minutes = 3.5;
  settings.softEdges = false;
  // The custom band makes the numbers below come from the file; under a preset band they would be
  // replaced by the preset's own. The empty last number must come back empty, not as zero.
  settings.band = LessonSettings::Band::kCustom;
  settings.numbers = {18.0, 9.0, 6.0, 1, std::nullopt};
  settings.material = LessonSettings::Material::kTextFile;
  settings.textFile = "/home/learner/qso practice.txt";
  // The sorvane folder does not exist yet in the fresh temporary folder, so saving has to create
  // it.
  const std::string path = dir.File("sorvane/lessons.conf");
  std::string error;
  ASSERT_TRUE(SaveLessonSettings(settings, path, error)) << error;
  std::string warning;
  EXPECT_EQ(LoadLessonSettings(path, warning), settings);
  EXPECT_EQ(warning, "");
}

// Each line is read by itself: 500 is out of range and abc is no number, so those two keep their
// defaults, while the valid lines around them still take effect.
TEST(LessonSettings, AValueThatDoesNotReadKeepsItsDefaultAndIsNamed) {
  TempDir dir;
  const std::string path = dir.File("lessons.conf");
  WriteFile(
      path,
      "character-wpm=500\ntone=abc\nminutes=4\nband=crowded\nmaterial=calls\nfuture-setting=1\nno equals\n");
  std::string warning;
  const LessonSettings settings = LoadLessonSettings(path, warning);
  const LessonSettings defaults;
  EXPECT_EQ(settings.characterWpm, defaults.characterWpm);
  EXPECT_EQ(settings.tone, defaults.tone);
  EXPECT_EQ(settings.minutes, 4);
  // The file names only the band, so its numbers must be filled in from the preset during loading.
  EXPECT_EQ(settings.numbers, PresetNumbers(LessonSettings::Band::kCrowded))
      << "a preset's numbers are its own";
  EXPECT_EQ(settings.material, LessonSettings::Material::kCalls);
  EXPECT_NE(warning.find("character-wpm '500'"), std::string::npos) << warning;
  EXPECT_NE(warning.find("tone 'abc'"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("future-setting"), std::string::npos) << "a later version's setting is no error";
}

TEST(LessonSettings, MissingFolderOrFileGivesTheDefaultsAndAFolderInItsPlaceIsSaid) {
  TempDir dir;
  std::string warning;
  // A first run has no settings file, so its absence gives the defaults without a warning.
  EXPECT_EQ(LoadLessonSettings(dir.File("none/lessons.conf"), warning), LessonSettings());
  EXPECT_EQ(warning, "");
  std::filesystem::create_directory(dir.File("folder.conf"));
  EXPECT_EQ(LoadLessonSettings(dir.File("folder.conf"), warning), LessonSettings());
  EXPECT_NE(warning.find("no regular file"), std::string::npos) << warning;
  std::string error;
  // Saving must fail without removing or replacing what stands at the path, hence the check that
  // the folder is still there.
  EXPECT_FALSE(SaveLessonSettings(LessonSettings(), dir.File("folder.conf"), error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.conf")));
}

TEST(LessonSettings, PathFollowsTheConfigFolder) {
  ScopedEnvironment config("XDG_CONFIG_HOME", "/config");
  EXPECT_EQ(LessonSettingsPath(), "/config/sorvane/lessons.conf");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and the path falls
  // back to .config under HOME. The scoped values end in reverse order, so this one gives way to
  // /config before the first restores the original.
  ScopedEnvironment relative("XDG_CONFIG_HOME", "relative");
  ScopedEnvironment home("HOME", "/home/learner");
  EXPECT_EQ(LessonSettingsPath(), "/home/learner/.config/sorvane/lessons.conf");
}

TEST(LessonJob, IsAValidExportOfTheLessonWithTheSettings) {
  struct Case {
    const char* name;
    LessonSettings::Material material;
    uint32_t effectiveWpm;
    bool hasKoch;
    bool farnsworth;
    // The default lets the Latin rows leave the course out.
    LessonSettings::Course course = LessonSettings::Course::kLatin;
  } cases[] = {
      {"Koch groups, Farnsworth", LessonSettings::Material::kKochGroups, 10, true, true},
      {"words at full speed", LessonSettings::Material::kWords, 20, true, false},
      {"contacts hold signs no lesson teaches", LessonSettings::Material::kQso, 12, false, true},
      {"Wabun: its kana in groups, never English words", LessonSettings::Material::kWords, 12, true, true,
       LessonSettings::Course::kWabun},
  };
  // The character speed stays at its default of 20, so an effective speed of 10 or 12 asks for
  // Farnsworth spacing, while 20 equals it and leaves farnsworthWpm unset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LessonSettings settings;
    settings.material = c.material;
    settings.course = c.course;
    settings.effectiveWpm = c.effectiveWpm;
    settings.band = LessonSettings::Band::kFading;
    // The job takes its sound from the numbers, not from the band's name, so both are set
    // together; the fading preset's numbers give the depth of 12 checked below.
    settings.numbers = PresetNumbers(settings.band);
    ExportJob job = LessonJob(settings, 7, 42);
    // An empty string means the job is valid. The contacts row passes without a Koch lesson, and
    // the Wabun row has one although its material says words.
    EXPECT_EQ(Validate(job), "");
    EXPECT_EQ(job.source.koch.has_value(), c.hasKoch);
    EXPECT_EQ(job.timing.farnsworthWpm.has_value(), c.farnsworth);
    EXPECT_EQ(job.timing.wpm, 20u);
    EXPECT_EQ(job.seed, 42u);
    EXPECT_EQ(job.source.wabun, c.course == LessonSettings::Course::kWabun);
    EXPECT_EQ(job.sound.qsbDepth, 12.0);
    EXPECT_EQ(job.sound.edges, 5.0);
  }
}

}  // namespace
