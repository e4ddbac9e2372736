// SPDX-License-Identifier: GPL-3.0-or-later
// The course page driven as a learner would, its lessons played into a
// recording device whose clock hears each sample as soon as it is written.
#include "lessons/course_page.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <atomic>
#include <sstream>

#include "lessons/lesson_player.h"
#include "platform/audio/recording_wave_out.h"
#include "support/export_run.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

// No limit to what a device's clock hears.
constexpr uint64_t kHeardAll = UINT64_MAX;

// Each device the player opens (on its render thread) writes into one
// recording; its heard clock is what was written to it, held back to
// heardLimit. It counts the samples recorded and the devices closed, for
// the test's thread to wait on.
class SharedDevice final : public WaveOut {
 public:
  SharedDevice(RecordingWaveOut& recording, const std::atomic<uint64_t>& heardLimit,
               std::atomic<uint64_t>& recorded, std::atomic<int>& closed)
      : m_recording(recording), m_heardLimit(heardLimit), m_recorded(recorded), m_closed(closed) {}
  ~SharedDevice() override { ++m_closed; }
  int Open() override { return m_recording.Open(); }
  int PrepareHeader(WaveHeader& header) override { return m_recording.PrepareHeader(header); }
  int Write(WaveHeader& header) override {
    m_written += header.length;
    const int result = m_recording.Write(header);
    m_recorded += header.length;
    return result;
  }
  bool HeardSamples(uint64_t& heard) override {
    heard = std::min(m_written, m_heardLimit.load());
    return true;
  }

 private:
  RecordingWaveOut& m_recording;
  const std::atomic<uint64_t>& m_heardLimit;
  std::atomic<uint64_t>& m_recorded;
  std::atomic<int>& m_closed;
  uint64_t m_written = 0;
};

std::vector<int16_t> ReadWide(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> samples;
  if (file == nullptr) return samples;
  samples.resize(static_cast<size_t>(info.frames));
  samples.resize(static_cast<size_t>(sf_read_short(file, samples.data(), info.frames)));
  sf_close(file);
  return samples;
}

class CoursePageTest : public ::testing::Test {
 protected:
  CoursePageTest() {
    SetWaveOutFactory(
        [this] { return std::make_unique<SharedDevice>(m_recording, m_heardLimit, m_recorded, m_closed); });
    OpenPage(LessonSettings::Course::kLatin);
  }
  // Half a minute of lesson 2 of course, the same practice each run.
  void OpenPage(LessonSettings::Course course) {
    LessonSettings settings;
    settings.minutes = 0.5;
    settings.course = course;
    std::string error;
    SaveLessonSettings(settings, LessonSettingsPath(), error);
    m_page.reset();
    m_page = std::make_unique<CoursePage>();
    m_page->SetNextSeed(7);
    m_page->show();
    m_page->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
  }
  ~CoursePageTest() override {
    m_page.reset();
    SetWaveOutFactory({});
  }

  template <typename Widget>
  Widget* Find(const QString& text) {
    for (Widget* widget : m_page->findChildren<Widget*>())
      if (widget->text().contains(text)) return widget;
    ADD_FAILURE() << "no widget says " << text.toStdString();
    return nullptr;
  }
  QPlainTextEdit* CopyBox() { return m_page->findChild<QPlainTextEdit*>(); }

  // Starts the lesson with Return, as the default button, and waits until
  // it has been heard to its end.
  void PlayLesson() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(m_page->CurrentView(), CoursePage::View::kLesson);
    EXPECT_EQ(QApplication::focusWidget(), CopyBox()) << "the copy box takes the keys";
    QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>(QStringLiteral("Score my"))->isEnabled(), 20000);
  }

  void ScoreCopyOf(const std::string& copy) {
    QTest::keyClicks(CopyBox(), QString::fromStdString(copy));
    QTest::keyClick(CopyBox(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_page->CurrentView(), CoursePage::View::kResult);
  }

  std::vector<std::string> Groups() {
    std::vector<std::string> groups;
    std::istringstream text(m_page->Player()->Text());
    for (std::string group; text >> group;) groups.push_back(group);
    return groups;
  }

  TempDir m_dir;
  ScopedEnvironment m_config{"XDG_CONFIG_HOME", m_dir.File("config")};
  ScopedEnvironment m_data{"XDG_DATA_HOME", m_dir.File("data")};
  RecordingWaveOut m_recording;
  std::atomic<uint64_t> m_heardLimit{kHeardAll};
  std::atomic<uint64_t> m_recorded{0};  // samples written to every device
  std::atomic<int> m_closed{0};         // devices closed
  std::unique_ptr<CoursePage> m_page;
};

TEST_F(CoursePageTest, ALessonPlaysLiveAsItsExportSoundsSampleForSample) {
  PlayLesson();
  ExportJob job = LessonJob(m_page->Settings(), 2, 7);
  job.output.path = m_dir.File("lesson.flac");
  std::string out, err;
  ASSERT_EQ(RunJob(job, out, err), 0) << err;
  const std::vector<int16_t> exported = ReadWide(job.output.path);
  ASSERT_GT(exported.size(), 30u * 44100) << "half a minute and the lead-in";
  EXPECT_TRUE(m_recording.WideStream() == exported)
      << m_recording.WideStream().size() << " samples played, " << exported.size() << " exported";
}

TEST_F(CoursePageTest, ACopyWithAWrongCharacterAndAMissedGroupIsMarkedScoredAndKept) {
  PlayLesson();
  std::vector<std::string> groups = Groups();
  ASSERT_GT(groups.size(), 4u);
  size_t sent = 0;
  for (const std::string& group : groups) sent += group.size();
  groups[0][0] = groups[0][0] == 'K' ? 'M' : 'K';
  groups.erase(groups.begin() + 1);
  std::string copy;
  for (const std::string& group : groups) copy += group + ' ';
  ScoreCopyOf(copy);
  const double accuracy = 1 - 6.0 / static_cast<double>(sent);
  const QString percent = QStringLiteral("Accuracy %1 %").arg(std::lround(accuracy * 100));
  EXPECT_TRUE(Find<QLabel>(percent) != nullptr);
  const QString marks = m_page->findChild<QTextBrowser*>()->toPlainText();
  EXPECT_EQ(marks.count(QStringLiteral("\u2717")), 1 + 1) << "one wrong, and the legend";
  EXPECT_EQ(marks.count(QStringLiteral("\u2013")), 5 + 1 + 1) << "a missed group, its gap, and the legend";
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Stay on lesson 2")) != nullptr);
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("Next lesson"))->isVisible());
  const std::string history = TempDir::Read(m_dir.File("data/sorvane/history.csv"));
  HistoryEntry entry;
  const size_t last = history.rfind('\n', history.size() - 2);
  ASSERT_TRUE(ParseHistoryLine(history.substr(last + 1, history.size() - last - 2), entry)) << history;
  EXPECT_EQ(entry.lesson.kind, "koch");
  EXPECT_EQ(entry.lesson.koch, 2u);
  EXPECT_EQ(entry.lesson.seed, 7u);
  EXPECT_EQ(entry.sentCharacters, sent);
  EXPECT_EQ(entry.characterErrors, 6u);
}

TEST_F(CoursePageTest, APassedLessonMovesTheCourseOn) {
  PlayLesson();
  ScoreCopyOf(m_page->Player()->Text());
  QPushButton* next = Find<QPushButton>(QStringLiteral("Next lesson (3)"));
  ASSERT_TRUE(next != nullptr);
  EXPECT_TRUE(next->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(m_page->State().lesson, 3u) << "the history says lesson 3 now";
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("Back to the course")), Qt::LeftButton);
  EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Start lesson 3")) != nullptr);
}

TEST_F(CoursePageTest, AWabunLessonIsCopiedInKanaAndMovesTheWabunCourseOn) {
  OpenPage(LessonSettings::Course::kWabun);
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("Lesson 2 of 52")) != nullptr);
  PlayLesson();
  const QString sent = QString::fromStdString(m_page->Player()->Text()).simplified();
  ASSERT_TRUE(sent.contains(QStringLiteral("\u30ce")) && !sent.contains(QLatin1Char('K')))
      << sent.toStdString();
  // As an input method hands over what was typed in kana.
  QInputMethodEvent typed;
  typed.setCommitString(sent);
  QApplication::sendEvent(CopyBox(), &typed);
  QTest::keyClick(CopyBox(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(m_page->CurrentView(), CoursePage::View::kResult);
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("which adds \u30a4")) != nullptr);
  EXPECT_EQ(m_page->State().lesson, 3u);
  const std::string history = TempDir::Read(m_dir.File("data/sorvane/history.csv"));
  EXPECT_NE(history.find(",wabun,2,"), std::string::npos) << history;
}

// Pause drops the device and what it had queued; the lesson goes on from the
// first sample not heard, so the listener hears the export, whole.
TEST_F(CoursePageTest, PauseGoesOnFromTheFirstSampleNotHeard) {
  constexpr uint64_t kHeard = 44100;
  m_heardLimit = kHeard;  // a second heard, the rest queued
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY(m_page->Player()->TotalSamples() > 0);
  const uint64_t total = m_page->Player()->TotalSamples();
  QTRY_COMPARE(m_recorded.load(), total);  // all handed over, the device's clock at a second
  QTest::keyClick(CopyBox(), Qt::Key_P, Qt::ControlModifier);
  QTRY_COMPARE(m_closed.load(), 1);  // paused: the device and its queue gone
  EXPECT_EQ(m_page->Player()->HeardSamples(), kHeard);
  m_heardLimit = kHeardAll;
  QTest::keyClick(CopyBox(), Qt::Key_P, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>(QStringLiteral("Score my"))->isEnabled(), 20000);
  const std::vector<int16_t>& played = m_recording.WideStream();
  ASSERT_EQ(played.size(), total + total - kHeard) << "what was not heard, played again";
  std::vector<int16_t> heard(played.begin(), played.begin() + kHeard);
  heard.insert(heard.end(), played.begin() + static_cast<std::ptrdiff_t>(total), played.end());
  ExportJob job = LessonJob(m_page->Settings(), 2, 7);
  job.output.path = m_dir.File("lesson.flac");
  std::string out, err;
  ASSERT_EQ(RunJob(job, out, err), 0) << err;
  EXPECT_TRUE(heard == ReadWide(job.output.path));
}

TEST_F(CoursePageTest, PauseGoesOnAndEscapeStopsWithoutAScore) {
  m_heardLimit = 0;  // the lesson cannot end by itself
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY(m_page->Player()->TotalSamples() > 0);
  QTest::keyClick(CopyBox(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(m_page->Player()->Paused());
  EXPECT_TRUE(Find<QPushButton>(QStringLiteral("Go on")) != nullptr);
  QTest::keyClick(CopyBox(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(m_page->Player()->Paused());
  QTest::keyClicks(CopyBox(), QStringLiteral("KM"));
  QTest::keyClick(CopyBox(), Qt::Key_Escape);
  EXPECT_EQ(m_page->CurrentView(), CoursePage::View::kCourse);
  EXPECT_FALSE(m_page->Player()->Running());
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("data/sorvane/history.csv")));
}

// Every control the keyboard reaches in each view says what it is, as a
// screen reader asks (a form's label counts).
TEST_F(CoursePageTest, EveryControlOfEachViewHasAnAccessibleName) {
  for (QWidget* widget : m_page->findChildren<QWidget*>()) {
    if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy() != nullptr) continue;
    if (qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) != nullptr) continue;  // a viewport
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(accessible != nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
}

}  // namespace
