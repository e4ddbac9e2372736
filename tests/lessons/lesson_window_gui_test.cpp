// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/lesson_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "lessons/course_page.h"
#include "lessons/drill_view.h"
#include "lessons/lesson_player.h"
#include "lessons/progress_view.h"
#include "platform/audio/recording_wave_out.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

// The tabs share one sound device: a lesson waits while another tab shows,
// a drill ends when its tab is left, and the drill takes the course's
// lesson, speed and tone.
TEST(LessonWindow, TheTabsNeverPlayOverEachOther) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
  ScopedEnvironment data("XDG_DATA_HOME", dir.File("data"));
  SetWaveOutFactory([] {
    auto device = std::make_unique<RecordingWaveOut>();
    device->heardSamples = 0;  // nothing is ever heard: the lesson plays on
    return device;
  });
  LessonSettings settings;
  settings.characterWpm = 25;
  settings.tone = 750;
  std::string error;
  ASSERT_TRUE(SaveLessonSettings(settings, LessonSettingsPath(), error)) << error;
  {
    LessonWindow window;
    window.show();
    for (QPushButton* button : window.Course()->findChildren<QPushButton*>())
      if (button->text().contains(QStringLiteral("Start lesson"))) QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(window.Course()->CurrentView(), CoursePage::View::kLesson);
    window.Tabs()->setCurrentWidget(window.Drill());
    EXPECT_TRUE(window.Course()->Player()->Paused());
    EXPECT_EQ(window.Drill()->Setup().koch, 2u);
    EXPECT_EQ(window.Drill()->Setup().wpm, 25u);
    EXPECT_EQ(window.Drill()->Setup().tone, 750u);
    ASSERT_TRUE(window.Drill()->Start());
    window.Tabs()->setCurrentWidget(window.Progress());
    EXPECT_FALSE(window.Drill()->Running());
  }
  SetWaveOutFactory({});
}

}  // namespace
