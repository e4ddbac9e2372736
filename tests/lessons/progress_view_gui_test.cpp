// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/progress_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTranslator>
#include <filesystem>
#include <string>

#include "learn/score_history.h"
#include "platform/ui/ui_language.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

HistoryEntry Copy(uint32_t koch, double accuracy, uint32_t day) {
  HistoryEntry entry;
  entry.time = "2026-12-1" + std::to_string(day) + "T20:00:00Z";
  entry.lesson.kind = "koch";
  entry.lesson.koch = koch;
  entry.lesson.speed = 20;
  entry.lesson.wordsPerMinute = true;
  entry.sentCharacters = 100;
  entry.characterErrors = static_cast<uint32_t>(std::lround((1 - accuracy) * 100));
  entry.accuracy = accuracy;
  entry.characters["K"] = {40, 39};
  entry.characters["M"] = {40, 34};
  entry.characters["U"] = {20, 20};
  return entry;
}

// A history in a folder of its own, as XDG_DATA_HOME names it.
class ProgressViewTest : public ::testing::Test {
 protected:
  void Add(const HistoryEntry& entry) {
    std::string error;
    ASSERT_TRUE(ScoreHistory(ScoreHistory::DefaultPath()).Append(entry, error)) << error;
  }
  // Three copies of lesson 3, the last at 95 %, and a drill.
  void AddFixture() {
    Add(Copy(3, 0.88, 1));
    Add(Copy(3, 0.91, 2));
    Add(Copy(3, 0.95, 3));
    HistoryEntry drill = Copy(3, 0.5, 4);
    drill.lesson.kind = "drill";
    drill.sentCharacters = 4;
    drill.characterErrors = 2;
    drill.characters = {{"K", {2, 1, 640}}, {"M", {2, 1, 700}}};
    Add(drill);
  }
  QScrollArea* Charts(ProgressView& view) { return view.findChild<QScrollArea*>(); }

  TempDir m_dir;
  ScopedEnvironment m_data{"XDG_DATA_HOME", m_dir.Path().string()};
};

// Painted pixels of rgb in what the view shows.
int PixelsOf(QWidget& widget, unsigned rgb) {
  const QImage image = widget.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffff) == rgb;
  }
  return count;
}

TEST_F(ProgressViewTest, ShowsTheSummaryInWordsAndPaintsTheChartToTheWidth) {
  AddFixture();
  ProgressView view;
  view.resize(760, 700);
  view.show();
  const QString summary = view.SummaryText();
  for (const char* fact :
       {"Copies: 3 sessions, from 2026-12-11 to 2026-12-13.",
        "Current lesson: Koch lesson 3, last accuracy 95.0 %.",
        "Weakest characters: M 85.0 %, K 97.5 %, U 100.0 %.", "Next: 90 % or more, move on to Koch lesson 4.",
        "Drills: 1 drill, on 2026-12-14: 50.0 % right of 4 answers."}) {
    EXPECT_TRUE(summary.contains(QLatin1String(fact))) << fact << "\n" << summary.toStdString();
  }
  QScrollArea* charts = Charts(view);
  ASSERT_TRUE(charts->isVisible());
  EXPECT_EQ(charts->widget()->width(), charts->viewport()->width()) << "scaled to the width";
  // The 90 % line runs across most of the accuracy plot.
  EXPECT_GT(PixelsOf(view, kPassLineRgb), charts->viewport()->width() / 2);
}

TEST_F(ProgressViewTest, AnEmptyHistorySaysSoAndReloadShowsWhatCameSince) {
  ProgressView view;
  view.show();
  EXPECT_TRUE(view.SummaryText().startsWith(QLatin1String("No session in the history yet")))
      << view.SummaryText().toStdString();
  EXPECT_FALSE(Charts(view)->isVisible());
  EXPECT_EQ(PixelsOf(view, kPassLineRgb), 0);
  AddFixture();
  view.Reload();
  EXPECT_TRUE(view.SummaryText().contains(QLatin1String("Copies: 3 sessions")));
  EXPECT_TRUE(Charts(view)->isVisible());
}

// What cannot be read is said, with the reason, and shows no chart; a line
// that does not read is left out and counted.
TEST_F(ProgressViewTest, AnUnreadableHistorySaysWhy) {
  std::filesystem::create_directories(ScoreHistory::DefaultPath());  // a folder where the file goes
  ProgressView view;
  view.show();
  EXPECT_TRUE(view.SummaryText().contains(QLatin1String("cannot be read")))
      << view.SummaryText().toStdString();
  EXPECT_FALSE(Charts(view)->isVisible());

  std::filesystem::remove(ScoreHistory::DefaultPath());
  AddFixture();
  std::ofstream(ScoreHistory::DefaultPath(), std::ios::app) << "2026-12-20T10:00:00Z,koch,not a lesson\n";
  view.Reload();
  EXPECT_TRUE(view.SummaryText().contains(QLatin1String("Copies: 3 sessions")));
  EXPECT_TRUE(view.SummaryText().contains(QLatin1String("A line of the history did not read")))
      << view.SummaryText().toStdString();
  {
    const ScopedEnvironment noData("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment noHome("HOME", std::nullopt);
    view.Reload();
    EXPECT_TRUE(view.SummaryText().contains(QLatin1String("no history to read")));
  }
}

// The translators InstallTranslations puts in, taken out again.
struct JapaneseInstalled {
  JapaneseInstalled() { installed = InstallTranslations(*QApplication::instance(), UiLanguage::kJapanese); }
  ~JapaneseInstalled() {
    for (QTranslator* translator : QApplication::instance()->findChildren<QTranslator*>()) {
      QApplication::removeTranslator(translator);
      delete translator;
    }
  }
  bool installed = false;
};

TEST_F(ProgressViewTest, SpeaksJapaneseWhenItsTranslationIsInstalled) {
  AddFixture();
  const JapaneseInstalled japanese;
  ASSERT_TRUE(japanese.installed);
  ProgressView view;
  const ProgressLabels english;
  const ProgressLabels labels = ProgressView::TranslatedLabels();
  EXPECT_NE(labels.copiesTitle, english.copiesTitle);
  EXPECT_NE(labels.drillMapTitle, english.drillMapTitle);
  EXPECT_TRUE(labels.kochLesson.contains(QStringLiteral("レッスン"))) << labels.kochLesson.toStdString();
  EXPECT_FALSE(view.SummaryText().contains(QLatin1String("Copies"))) << view.SummaryText().toStdString();
  EXPECT_TRUE(view.SummaryText().contains(QStringLiteral("95.0 %")));
}

}  // namespace
