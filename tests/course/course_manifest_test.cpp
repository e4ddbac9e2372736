// SPDX-License-Identifier: GPL-3.0-or-later
// The course file: every mistake in it is named by file, line and key before
// anything is written, and a good one becomes files named in course order,
// each rendered with the options an export would be given.
#include "course/course_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "course/course_build.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// Checks how a course file in INI form is read, refused and expanded into audio files. Two tables
// feed broken course files to RunTool and compare the exit status and the text on the error
// stream. The tests of good files call LoadCourse directly and inspect the CourseManifest it
// fills: one entry per lesson and speed, each with its stem, title, track and ExportJob.
// CarouselOrder and CourseFileHash then work on that manifest, and the option rules are checked on
// ParseCommandLine alone. Files are written to a temporary folder made inside the test, so no test
// depends on another.
struct BadCourse {
  const char* name;
  const char* ini;
  const char* where;  // "LINE: KEY:" as the message gives it after the file's name
  const char* why;    // a part of the reason
};

const BadCourse kBadCourses[] = {
    {"UnknownKey", "[course]\ntitle = T\nspeeds = 20\ntempo = 3\n[koch 2]\n", "4: tempo:", "unknown key"},
    {"BadValue", "[course]\ntitle = T\nspeeds = 20\n[koch 2]\ntone = 99999\n",
     "5: tone:", "--tone takes hertz"},
    {"BadSwitch", "[course]\ntitle = T\nspeeds = 20\n[file a.txt]\nforce = maybe\n",
     "5: force:", "true or false"},
    {"OverlappingRanges", "[course]\ntitle = T\nspeeds = 20\n[koch 2-10]\n\n[koch 8-12]\n",
     "6: [koch 8-12]:", "Koch lesson 8 is already in the section on line 4"},
    {"MissingFile", "[course]\ntitle = T\nspeeds = 20\n[file lesson7.txt]\n",
     "4: [file lesson7.txt]:", "no file"},
    {"FolderAsFile", "[course]\ntitle = T\nspeeds = 20\n[file sub]\n",
     "4: [file sub]:", "not a regular file"},
    {"KeyTwice", "[course]\ntitle = T\nspeeds = 20\n[koch 2]\ntone = 600\ntone = 700\n",
     "6: tone:", "given twice in [koch 2] (first on line 5)"},
    {"SettingBeforeSection", "title = T\n[course]\n", "1: title:", "settings go under a section"},
    {"UnknownSection", "[course]\ntitle = T\nspeeds = 20\n[lesson 3]\n", "4: [lesson 3]:", "unknown section"},
    {"BadSpeeds", "[course]\ntitle = T\nspeeds = 20/25\n[koch 2]\n", "3: speeds:", "not '20/25'"},
    {"SpeedTwice", "[course]\ntitle = T\nspeeds = 20, 25, 20\n[koch 2]\n", "3: speeds:", "names 20 twice"},
    {"NoSpeeds", "[course]\ntitle = T\n[koch 2]\n", "3: speeds:", "no speeds for [koch 2]"},
    {"KochOutOfRange", "[course]\ntitle = T\nspeeds = 20\n[koch 30-41]\n",
     "4: [koch 30-41]:", "from 2 to 40"},
    {"MadeByTheCourse", "[course]\ntitle = T\nspeeds = 20\nwpm = 25\n[koch 2]\n", "4: wpm:", "speeds = "},
    {"FormatPerLesson", "[course]\ntitle = T\nspeeds = 20\n[koch 2]\nformat = ogg\n",
     "5: format:", "one format for the whole course"},
    // Options that do not go together are put on the line of the one named.
    {"CombinationInLesson", "[course]\ntitle = T\nspeeds = 20\n[koch 2]\nspeak-pause = 2\n",
     "5: speak-pause:", "--speak-pause goes with --speak"},
    {"CombinationFromCourse", "[course]\ntitle = T\nspeeds = 20\nramp-to = 30\n[koch 2]\n",
     "4: ramp-to:", "(for [koch 2])"},
    {"BitrateOfFormat", "[course]\ntitle = T\nspeeds = 20\nformat = flac\nbitrate = 64\n[koch 2]\n",
     "5: bitrate:", "--bitrate goes with MP3 and Opus"},
    {"NoCourseSection", "[koch 2]\n", "1: [course]:", "a course file starts with [course]"},
    {"NoTitle", "[course]\nspeeds = 20\n[koch 2]\n", "1: title:", "needs its title"},
    {"NoLesson", "[course]\ntitle = T\nspeeds = 20\n", "1: [course]:", "no lesson"},
    {"ControlCharacter", "[course]\ntitle = T\x01\nspeeds = 20\n[koch 2]\n", "2:", "a control character"},
    {"NotKeyValue", "[course]\ntitle = T\nthis line\n", "3: this line:", "expected 'key = value'"},
    {"BadBaseUrl", "[course]\ntitle = T\nspeeds = 20\nbase-url = example.org\n[koch 2]\n",
     "4: base-url:", "http:// or https://"},
    {"CourseKeyInLesson", "[course]\ntitle = T\nspeeds = 20\n[koch 2]\nauthor = Me\n",
     "5: author:", "goes in [course]"},
    {"ToneAboveHalfTheRate", "[course]\ntitle = T\nspeeds = 20\nrate = 8000\n[koch 2]\ntone = 5000\n",
     "6: tone:", "above half of the file's 8000 samples a second"},
};

class CourseFileErrors : public testing::TestWithParam<BadCourse> {};

// Through the command line, as a user meets it: the message and that the
// output folder is not even made.
TEST_P(CourseFileErrors, NameFileLineAndKeyAndWriteNothing) {
  // The folder holds what the rows refer to: sub makes FolderAsFile fail for being a folder, and
  // a.txt lets BadSwitch fail on force alone. lesson7.txt must stay absent for MissingFile.
  const BadCourse& bad = GetParam();
  TempDir dir;
  // Keeps the saved settings of whoever runs the tests out of the result.
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("a.txt", "CQ CQ\n");
  const std::string ini = dir.Write("course.ini", bad.ini);
  const std::string outFolder = dir.File("out");
  std::string out;
  std::string err;
  // Status 2 stands for a mistake in what the user wrote; a course file that cannot be opened
  // gives 1, as ACourseFileThatCannotBeReadIsAFileError checks.
  EXPECT_EQ(RunTool({"--course", ini, "--out", outFolder}, out, err), 2);
  EXPECT_NE(err.find("sorvane: " + ini + ":" + bad.where + " "), std::string::npos) << err;
  EXPECT_NE(err.find(bad.why), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(outFolder));
}

INSTANTIATE_TEST_SUITE_P(Table, CourseFileErrors, testing::ValuesIn(kBadCourses),
                         [](const testing::TestParamInfo<BadCourse>& row) {
                           // GoogleTest makes this part of the test's name, so it must be unique
                           // in the table and hold only letters, digits and underscores.
                           return std::string(row.param.name);
                         });

// A course file with several mistakes: every one is said, each on a line of
// its own with its file, line and key, in the order of the lines, and
// nothing is written; a mistake that only follows from another is not said.
struct ManyMistakes {
  const char* name;
  // Owns its text, unlike the pointer in BadCourse, because TwentyFiveUnknownKeys builds one row's
  // text at run time and a pointer into that temporary would dangle.
  std::string ini;
  std::vector<std::string> said;  // "LINE: KEY:" after the file's name, in order
};

std::string TwentyFiveUnknownKeys() {
  std::string ini = "[course]\ntitle = T\nspeeds = 20\n[koch 2]\n";
  for (int i = 0; i < 25; ++i) ini += "tempo" + std::to_string(i) + " = 1\n";
  return ini;
}

// The first twenty of those keys, from "5: tempo0:" to "24: tempo19:". The 5 follows from the four
// lines before the keys and must change with them.
std::vector<std::string> TwentyLines() {
  std::vector<std::string> said;
  for (int i = 0; i < 20; ++i) said.push_back(std::to_string(5 + i) + ": tempo" + std::to_string(i) + ":");
  return said;
}

class CourseFileMistakes : public testing::TestWithParam<ManyMistakes> {};

// Takes the error output apart from its end: first the closing line, then the notice about further
// mistakes if one is due, until exactly one line per expected mistake is left to compare in order.
TEST_P(CourseFileMistakes, AreAllSaidAndNothingIsWritten) {
  const ManyMistakes& bad = GetParam();
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  const std::string ini = dir.Write("course.ini", bad.ini);
  const std::string outFolder = dir.File("out");
  std::string out;
  std::string err;
  EXPECT_EQ(RunTool({"--course", ini, "--out", outFolder}, out, err), 2);
  std::vector<std::string> lines;
  std::istringstream said(err);
  for (std::string line; std::getline(said, line);) lines.push_back(line);
  // Must stop the test here, since back() and pop_back() on an empty vector are undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "nothing is written");
  lines.pop_back();
  // Twenty expected lines are taken to mean that the course file has still more mistakes. A row
  // with exactly twenty mistakes would therefore need a flag of its own.
  const bool more = bad.said.size() == 20;
  if (more) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "sorvane: " + ini + ": more mistakes after these 20; correct them and check the file again");
    lines.pop_back();
  }
  // Equal counts keep bad.said[i] in range below, and they also catch a message too many, such as
  // one for a mistake that only follows from another.
  ASSERT_EQ(lines.size(), bad.said.size()) << err;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].starts_with("sorvane: " + ini + ":" + bad.said[i] + " ")) << lines[i];
  EXPECT_FALSE(std::filesystem::exists(outFolder));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CourseFileMistakes,
    testing::Values(
        ManyMistakes{"FourOfTheirOwn",
                     "[course]\ntitle = T\nspeeds = 20\ntempo = 3\n[koch 2-10]\ntone = 99999\n"
                     "[koch 8-12]\n[file lesson7.txt]\n",
                     {"4: tempo:", "6: tone:", "7: [koch 8-12]:", "8: [file lesson7.txt]:"}},
        // The INI's own mistakes and the course's, in the order of the lines
        // whichever is found first; a wrong header's settings are checked.
        ManyMistakes{"LinesOfEveryKind",
                     "[course]\nspeeds = 20/25\nthis line\n[koch 2]\ntone = 1\ntone = 2\n[lesson 3]\n"
                     "speak-pause = x\n[words\ntone = 99999\n",
                     {"1: title:", "2: speeds:", "3: this line:", "6: tone:", "7: [lesson 3]:",
                      "8: speak-pause:", "9: [words:", "10: tone:"}},
        // --ramp-to goes with --ramp, which is wrong: said once, on its line.
        ManyMistakes{"NothingThatOnlyFollows",
                     "[course]\ntitle = T\nspeeds = 20\nramp = often\nramp-to = 30\n[koch 2]\n[koch 3]\n"
                     "ramp = 2\nspeak-pause = 2\n",
                     {"4: ramp:", "9: speak-pause:"}},
        ManyMistakes{"TwentyAtMost", TwentyFiveUnknownKeys(), TwentyLines()}),
    [](const testing::TestParamInfo<ManyMistakes>& row) { return std::string(row.param.name); });

// Lessons are numbered through the sections and each is multiplied by its speeds: [koch 2-3] gives
// lessons 01 and 02 at two speeds, [words] replaces the course's speeds with 25 and gives one
// file, and the text gives two, seven in all. A speed of 20/12 becomes 20wpm-f12. The text's stem
// comes from its file name, not from its title Greeting.
TEST(CourseFile, NamesItsFilesInCourseOrderInsideItsFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("texts"));
  dir.Write("texts/My Lesson!.txt", "CQ CQ DE TEST K\n");
  dir.Write("words.lst", "CAT\nDOG\n");
  const std::string ini = dir.Write("course.ini",
                                    "; a comment\n"
                                    "[course]\n"
                                    "title = \"Club course\"\n"
                                    "speeds = 5, 20/12\n"
                                    "minutes = 1\n"
                                    "seed = 7\n"
                                    "format = ogg\n"
                                    "[koch 2-3]\n"
                                    "[words words.lst]\n"
                                    "speeds = 25\n"
                                    "# a text found from the course file's folder\n"
                                    "[file texts/My Lesson!.txt]\n"
                                    "title = Greeting\n"
                                    "tone = 600\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  std::vector<std::string> stems;
  for (const CourseFile& file : manifest.files) stems.push_back(file.stem);
  EXPECT_EQ(stems, (std::vector<std::string>{"01-koch-2-05wpm", "01-koch-2-20wpm-f12", "02-koch-3-05wpm",
                                             "02-koch-3-20wpm-f12", "03-words-words-25wpm",
                                             "04-my-lesson-05wpm", "04-my-lesson-20wpm-f12"}));
  EXPECT_EQ(manifest.extension, ".ogg");
  EXPECT_EQ(manifest.title, "Club course");
  // Tracks count files, not lessons: the words file at index 4 is lesson 03 but track 5.
  for (size_t i = 0; i < manifest.files.size(); ++i) EXPECT_EQ(manifest.files[i].track, i + 1);

  // Index 1 is Koch lesson 2 at the second speed, so 20/12 has to arrive split into its two
  // numbers.
  const ExportJob& koch = manifest.files[1].job;
  EXPECT_EQ(koch.timing.wpm, 20u);
  EXPECT_EQ(koch.timing.farnsworthWpm, 12u);
  EXPECT_EQ(koch.source.koch, 2u);
  EXPECT_EQ(koch.source.minutes, 1.0);
  // No tone is set for this lesson, so 800 is not from the course file, and the 600 of the later
  // text section must not reach it.
  EXPECT_EQ(koch.sound.tone, 800u);
  EXPECT_EQ(koch.output.format, AudioFormat::kOggVorbis);
  // The course's seed goes to the generated files; the text file takes
  // neither it nor the course's minutes.
  EXPECT_EQ(koch.seed, 7u);
  const CourseFile& text = manifest.files.back();
  EXPECT_EQ(text.title, "Greeting, 20/12 WPM");
  // The relative path is resolved against the course file's folder, not the working directory.
  EXPECT_EQ(text.input, (dir.Path() / "texts/My Lesson!.txt").string());
  EXPECT_EQ(text.job.source.file, text.input);
  EXPECT_EQ(text.job.tags.title, text.title);
  EXPECT_FALSE(text.job.source.minutes || text.job.seed);
  EXPECT_EQ(text.job.sound.tone, 600u);
}

// "20 WPM" is PARIS with its 7-unit word gap: a course that sets another
// word gap says in its titles what its files come to.
TEST(CourseFile, TitlesGiveTheEffectiveSpeedOfAnotherWordGap) {
  TempDir dir;
  const std::string ini = dir.Write(
      "course.ini", "[course]\ntitle = T\nspeeds = 20, 25/12\n[koch 2]\n[koch 3]\nword-space = 10\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  ASSERT_EQ(manifest.files.size(), 4u);
  // The word-space under [koch 3] does not reach lesson 2, whose title stays plain.
  EXPECT_EQ(manifest.files[0].title, "Koch lesson 2, 20 WPM");
  // PARIS is 50 units with a gap of 7 and 53 with a gap of 10, so 20 x 50 / 53 = 18.9.
  EXPECT_EQ(manifest.files[2].title, "Koch lesson 3, 20 WPM (18.9 WPM effective: word gaps of 10 units)");
  // At 12 WPM a word lasts 5 s. Its 31 units inside characters take 1.488 s at 25 WPM, which
  // leaves 3.512 s for 19 gap units, about 0.185 s each. Three more make 5.555 s, and 60 / 5.555 =
  // 10.8.
  EXPECT_EQ(manifest.files[3].title, "Koch lesson 3, 25/12 WPM (10.8 WPM effective: word gaps of 10 units)");
}

// As an editor elsewhere saves it: a byte order mark, CR LF line ends, a
// quoted value that keeps its spaces.
TEST(CourseFile, ReadsAFileSavedWithCrLfAndAByteOrderMark) {
  TempDir dir;
  // A mark left in place would hide the [course] header, and a CR left on the line would become
  // part of the tone's value.
  const std::string ini = dir.Write(
      "course.ini",
      "\xEF\xBB\xBF[course]\r\ntitle = \"  Club  \"\r\nspeeds = 20\r\n\r\n[koch 2]\r\ntone = 600\r\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  EXPECT_EQ(manifest.title, "  Club  ");
  ASSERT_EQ(manifest.files.size(), 1u);
  EXPECT_EQ(manifest.files[0].job.sound.tone, 600u);
}

// Output names come from the program: a text anywhere, under any name,
// gives a plain name in the course's folder.
TEST(CourseFile, NamesNoFileOutsideItsFolder) {
  // The course lies one folder down, so both texts are reached through "../" and lie outside its
  // folder.
  TempDir dir;
  std::filesystem::create_directories(dir.File("course"));
  dir.Write("..txt", "CQ\n");
  std::filesystem::create_directories(dir.File("ÄÖ .."));
  dir.Write("ÄÖ ../x.txt", "CQ\n");
  const std::string ini = dir.Write(
      "course/course.ini", "[course]\ntitle = T\nspeeds = 20\n[file ../..txt]\n[file ../ÄÖ ../x.txt]\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  ASSERT_EQ(manifest.files.size(), 2u);
  // Without its extension "..txt" is only a dot, which leaves nothing for a name, so the word text
  // stands in.
  EXPECT_EQ(manifest.files[0].stem, "01-text-20wpm");
  // Only the last part of the path counts; the folder's name does not enter the stem.
  EXPECT_EQ(manifest.files[1].stem, "02-x-20wpm");
}

// The start is a lesson's place in the course, not its Koch number. Three lessons at two speeds
// make six files, so lesson 3 is Koch lesson 4 and begins at index 4; Koch lesson 3 would be index
// 2.
TEST(CourseFile, CarouselStartsAtTheLessonAndWrapsAround) {
  TempDir dir;
  const std::string ini = dir.Write("course.ini", "[course]\ntitle = T\nspeeds = 20, 25\n[koch 2-4]\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  // Without a seed in the course file, each file has one of its own, the
  // same at every build.
  std::set<uint32_t> seeds;
  for (const CourseFile& file : manifest.files) {
    // Stops the test before an empty optional is dereferenced on the next line.
    ASSERT_TRUE(file.job.seed);
    seeds.insert(*file.job.seed);
  }
  // A set drops duplicates, so equal sizes mean that no two files share a seed.
  EXPECT_EQ(seeds.size(), manifest.files.size());
  EXPECT_EQ(CarouselOrder(manifest, 1), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(CarouselOrder(manifest, 3), (std::vector<size_t>{4, 5, 0, 1, 2, 3}));
}

TEST(CourseFile, HashFollowsWhatMakesTheFile) {
  TempDir dir;
  dir.Write("a.txt", "CQ CQ\n");
  const std::string ini =
      dir.Write("course.ini", "[course]\ntitle = T\nspeeds = 20\n[file a.txt]\n[koch 2]\n");
  CourseManifest manifest;
  std::string message;
  ASSERT_TRUE(LoadCourse(ini, manifest, message)) << message;
  const std::string text = CourseFileHash(manifest, manifest.files[0]);
  const std::string koch = CourseFileHash(manifest, manifest.files[1]);
  // The manifest is not loaded again, so the changed hash shows that the text is read when the
  // hash is made. The Koch file does not use the text and must keep its hash.
  dir.Write("a.txt", "CQ CQ DE\n");
  EXPECT_NE(CourseFileHash(manifest, manifest.files[0]), text);
  EXPECT_EQ(CourseFileHash(manifest, manifest.files[1]), koch);
  // The course's title counts for a file even where the file's own settings are unchanged.
  manifest.title = "Another course";
  EXPECT_NE(CourseFileHash(manifest, manifest.files[1]), koch);

  // Random practice takes its characters from the saved settings.
  dir.Write("Sorvane.ini", std::string("\x1e\x20\x03\x07", 4));
  // Has to be in place before the hashes are made, so that they see the Sorvane.ini written here.
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  ASSERT_TRUE(
      LoadCourse(dir.Write("random.ini", "[course]\ntitle = T\nspeeds = 20\n[random]\n"), manifest, message));
  const std::string random = CourseFileHash(manifest, manifest.files[0]);
  // One byte differs and the manifest stays as it was, so the settings too are read at the time of
  // hashing.
  dir.Write("Sorvane.ini", std::string("\x1e\x20\x03\x01", 4));
  EXPECT_NE(CourseFileHash(manifest, manifest.files[0]), random);
}

// A missing file gives status 1, while a folder given as the course file counts as a wrong
// argument and gives 2. The second run names no output folder, so the last check concerns the
// first run.
TEST(CourseCommandLine, ACourseFileThatCannotBeReadIsAFileError) {
  TempDir dir;
  std::string out;
  std::string err;
  EXPECT_EQ(RunTool({"--course", dir.File("missing.ini"), "--out", dir.File("out")}, out, err), 1);
  EXPECT_NE(err.find("cannot read the course file '" + dir.File("missing.ini") + "': No such file"),
            std::string::npos)
      << err;
  EXPECT_EQ(RunTool({"--course", dir.Path().string()}, out, err), 2);
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// Only parses, so neither c.ini nor the other files named need to exist.
TEST(CourseCommandLine, TakesItsOptionsOnlyTogether) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // "" when taken
  };
  const Case cases[] = {
      {{"--course", "c.ini", "--out", "o", "--jobs", "2", "--start", "3"}, ""},
      {{"--out", "o"}, "--out goes with --course"},
      {{"--course", "c.ini", "--jobs", "0"}, "--jobs takes"},
      {{"--course", "c.ini", "--wpm", "20"}, "--wpm goes in the course file"},
      {{"--course", "c.ini", "--export", "a.mp3"}, "--course does not go with --export"},
      {{"--course", "c.ini", "extra.txt"}, "--course takes no other file"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(line.action, CommandLine::Action::kCourse) << line.error;
      // These values belong to the one accepted row; another accepted row would have to give the
      // same jobs and start, or bring its own expectations.
      EXPECT_EQ(line.jobs, 2u);
      EXPECT_EQ(line.startLesson, 3u);
    } else {
      EXPECT_EQ(line.action, CommandLine::Action::kUsageError);
      EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    }
  }
}

}  // namespace
