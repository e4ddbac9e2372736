// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "export/export_options.h"

namespace {

// A job of one kind of practice, changed by each row: a Koch lesson into
// an MP3 file, the answer key beside it.
ExportJob KochLesson() {
  // This job has to pass Validate as it stands, which the table's first row checks; an error in
  // another row then comes from that row's change alone.
  ExportJob job;
  job.source.koch = 5;
  job.output.path = "lesson.mp3";
  job.output.format = AudioFormat::kMp3;
  job.key.path = "lesson.vtt";
  return job;
}

struct RuleCase {
  const char* name;
  // Gets the job by reference and edits it in place, before Validate sees it.
  std::function<void(ExportJob&)> change;
  const char* errorHas;  // empty: the job is whole
};

// Holds no state; it only ties the table's rows to the test below.
class ExportJobRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ExportJobRules, HoldBetweenTheOptions) {
  const RuleCase& c = GetParam();
  // Built anew for each row, so no row sees another's change.
  ExportJob job = KochLesson();
  c.change(job);
  const std::string error = Validate(job);
  // An empty errorHas needs its own branch: find("") succeeds at 0 in any string, so the search
  // below would pass whatever the error was.
  if (std::string(c.errorHas).empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
  }
}

using Job = ExportJob&;
// Some rows sit right at a limit: a tone of 4001 is one above half of 8000, and a Farnsworth speed
// of 20 equals the 20 WPM it must be below. Lesson 45 appears twice, refused in Latin and accepted
// with wabun. Rows about a text without a lesson reset koch first, or the clash with --koch could
// answer instead. The names become test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportJobRules,
    ::testing::Values(
        RuleCase{"a_lesson_as_it_is", [](Job) {}, ""},
        RuleCase{"random_and_koch", [](Job j) { j.source.random = true; }, "give one of --random and --koch"},
        RuleCase{"contacts_of_a_lesson", [](Job j) { j.source.material = ExportJob::Material::kQso; },
                 "--qso sends whole contacts"},
        RuleCase{"generated_and_a_file", [](Job j) { j.source.file = "t.txt"; },
                 "takes no practice text file"},
        RuleCase{"nothing_to_send", [](Job j) { j.source.koch.reset(); },
                 "an export needs a practice text file"},
        RuleCase{"a_wabun_lesson_in_latin", [](Job j) { j.source.koch = 45; }, "(52 with --wabun)"},
        RuleCase{"a_wabun_lesson", [](Job j) { j.source.koch = 45, j.source.wabun = true; }, ""},
        RuleCase{"count_and_minutes", [](Job j) { j.source.count = 100, j.source.minutes = 1.0; },
                 "give one of --count (characters) and --minutes"},
        RuleCase{"newest_of_random",
                 [](Job j) { j.source.koch.reset(), j.source.random = true, j.source.focus = "newest"; },
                 "--focus newest goes with --koch"},
        RuleCase{"pause_without_speech", [](Job j) { j.sound.speakPause = 1.0; },
                 "--speak-pause goes with --speak"},
        RuleCase{"both_speeds", [](Job j) { j.timing.speed = 20, j.timing.wpm = 20; }, "give one of --speed"},
        RuleCase{"farnsworth_not_below", [](Job j) { j.timing.wpm = 20, j.timing.farnsworthWpm = 20; },
                 "below --wpm 20 WPM"},
        RuleCase{"ramp_end_without_ramp", [](Job j) { j.timing.rampTo = 40; }, "--ramp-to goes with --ramp"},
        RuleCase{"key_is_the_recording", [](Job j) { j.key.path = "lesson.mp3"; },
                 "names the recording itself"},
        RuleCase{"chapters_on_standard_output",
                 [](Job j) { j.output.path = "-", j.output.chapterMinutes = 5; },
                 "--chapter writes files named after OUT"},
        RuleCase{"rate_of_another_format", [](Job j) { j.output.sampleRate = 30000; },
                 "--rate: MP3 files cannot be written at 30000"},
        RuleCase{"bitrate_of_a_lossless_file",
                 [](Job j) { j.output.format = AudioFormat::kFlac, j.output.bitrate = 64; },
                 "--bitrate goes with MP3 and Opus"},
        RuleCase{"tone_above_half_the_rate", [](Job j) { j.output.sampleRate = 8000, j.sound.tone = 4001; },
                 "above half of the file's 8000 samples a second"}),
    [](const auto& row) { return std::string(row.param.name); });

// An MP3 bitrate under MPEG-1's lowest settles the rate that takes it, and
// says so; a rate given stays.
TEST(ExportJobRules, ALowMp3BitratePicksItsRate) {
  ExportJob job = KochLesson();
  job.output.bitrate = 16;
  // Validate also writes to the job: the rate and the warning checked next are there only after
  // this call.
  EXPECT_EQ(Validate(job), "");
  EXPECT_EQ(job.output.sampleRate, kLowMp3Rate);
  // Stops the test here if the count is wrong, since the next check reads warnings[0].
  ASSERT_EQ(job.warnings.size(), 1u);
  EXPECT_NE(job.warnings[0].find("MP3 at 16 kbit/s is written at 22050"), std::string::npos);
  ExportJob given = KochLesson();
  given.output.bitrate = 16;
  // A rate that takes 16 kbit/s, so there is nothing to settle: Validate must leave 16000 alone
  // and add no warning.
  given.output.sampleRate = 16000;
  EXPECT_EQ(Validate(given), "");
  EXPECT_EQ(given.output.sampleRate, 16000u);
  EXPECT_TRUE(given.warnings.empty());
}

// What makes a recording is described the same way every time, and any
// difference in its text or sound changes the description; where its files
// go does not.
TEST(ExportJobText, ChangesWithWhatMakesTheRecordingOnly) {
  const ExportJob lesson = KochLesson();
  // The second job is built separately, so equal text shows that it depends on the values and not
  // on the object that holds them.
  EXPECT_EQ(ExportJobText(lesson), ExportJobText(KochLesson()));
  ExportJob moved = lesson;
  moved.output.path = "elsewhere/lesson.mp3";
  moved.key.path = "elsewhere/lesson.vtt";
  EXPECT_EQ(ExportJobText(moved), ExportJobText(lesson));
  // One change for each row, spread over the seed, sound, timing, output, tags and source, so a
  // field left out of the text fails by itself. Edges of 0 count too: the lesson leaves them
  // unset, and unset must not read the same as zero.
  for (const std::function<void(ExportJob&)>& change : std::initializer_list<std::function<void(ExportJob&)>>{
           [](Job j) { j.seed = 1; }, [](Job j) { j.sound.tone = 700; }, [](Job j) { j.sound.edges = 0; },
           [](Job j) { j.timing.wordSpace = 10; }, [](Job j) { j.output.bitrate = 64; },
           [](Job j) { j.tags.title = "T"; }, [](Job j) { j.source.focus = "KM"; }}) {
    // A fresh copy each time; if changes piled up, an earlier one would keep the text different
    // and hide a later one that has no effect.
    ExportJob changed = lesson;
    change(changed);
    EXPECT_NE(ExportJobText(changed), ExportJobText(lesson));
  }
}

}  // namespace
