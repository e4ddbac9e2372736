// SPDX-License-Identifier: GPL-3.0-or-later
// The course's lists: lengths to the nearest second in the feed and the
// playlists.
#include "course/course_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/course_build.h"
#include "course/course_manifest.h"

namespace {

// Each row pairs one length with the text that both lists must show for it, so the feed and the
// playlist cannot round the same lesson differently without a failure.
struct Rounding {
  double seconds;
  const char* feed;    // itunes:duration
  const char* extinf;  // the playlist's line
};

TEST(CourseLengths, AreRoundedToTheNearestSecond) {
  // The rows lie on both sides of the half second: 66.5 goes up to 67, 59.49 down to 59. 3599.5
  // must carry through seconds and minutes to 01:00:00.
  const Rounding cases[] = {
      {66.27, "00:01:06", "#EXTINF:66,"},    {66.5, "00:01:07", "#EXTINF:67,"},
      {59.49, "00:00:59", "#EXTINF:59,"},    {0.4, "00:00:00", "#EXTINF:0,"},
      {3599.5, "01:00:00", "#EXTINF:3600,"}, {36000.2, "10:00:00", "#EXTINF:36000,"},
  };
  CourseManifest manifest;
  manifest.title = "T";
  manifest.lessons.resize(1);
  manifest.files.resize(1);
  manifest.files[0].title = "Lesson";
  std::vector<CourseEntry> entries(1);
  // The entry points into manifest.files, so that vector must have its final size before this
  // line.
  entries[0].file = &manifest.files[0];
  entries[0].audio = "01-koch-2-20wpm.mp3";
  const std::vector<size_t> order = {0};
  for (const Rounding& c : cases) {
    EXPECT_EQ(FeedDuration(c.seconds), c.feed) << c.seconds;
    entries[0].seconds = c.seconds;
    const std::string playlist = CourseOutputs(manifest, entries, order, "2024-01-01").Playlists()[0].second;
    EXPECT_NE(playlist.find(std::string(c.extinf) + "Lesson\n"), std::string::npos) << playlist;
  }
}

}  // namespace
