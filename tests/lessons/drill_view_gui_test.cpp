// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/drill_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "learn/drill_session.h"
#include "learn/score_history.h"
#include "lessons/progress_view.h"
#include "platform/audio/recording_wave_out.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/wabun.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWpm = 20;
constexpr uint64_t kHundredMs = 4410;  // samples

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A drill of Koch lesson 2 (K and M) through a recording device whose heard
// clock the test moves, with the history in a folder of its own.
class DrillViewTest : public ::testing::Test {
 protected:
  DrillViewTest() {
    SetWaveOutFactory([this] {
      auto device = std::make_unique<RecordingWaveOut>();
      device->heardSamples = 0;
      device->openResult = m_openResult;
      device->writeResult = m_writeResult;
      m_device = device.get();
      return device;
    });
    m_view.SetSetup({2, false, kWpm, 700, 1});
    m_view.show();
    m_view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&m_view));
  }
  ~DrillViewTest() override { SetWaveOutFactory({}); }

  // The character playing, told by the length of its marks, and where its
  // last mark ends in the stream.
  char Playing(uint64_t& markEnd, const std::string& lesson = "KM") const {
    const std::vector<uint8_t>& buffer = m_device->Buffers().back();
    size_t sounding = buffer.size();
    while (sounding > 0 && buffer[sounding - 1] == kWaveSilence) --sounding;
    const CMorseSound::Keying keying = WordsPerMinuteKeying(kWpm);
    for (const char ch : lesson) {
      bool longGap = true;
      const uint32_t expected = CMorseSound::RenderedParts(ch, keying, longGap).sounding;
      if (sounding + keying.unit / 2 > expected && sounding < expected + keying.unit / 2) {
        markEnd = m_device->Stream().size() - buffer.size() + expected;
        return ch;
      }
    }
    ADD_FAILURE() << "no character of the lesson: " << sounding << " samples";
    return 0;
  }

  // Moves the heard clock `past` samples beyond the mark's end and waits
  // until the view heard it; the heard end lies between the two times
  // returned, less past.
  std::pair<Clock::time_point, Clock::time_point> HearMarkEnd(uint64_t markEnd, uint64_t past) {
    m_device->heardSamples = markEnd + past;
    const Clock::time_point set = Clock::now();
    while (!m_view.AwaitsAnswer() && MsSince(set, Clock::now()) < 2000) QTest::qWait(1);
    return {set, Clock::now()};
  }

  std::vector<HistoryEntry> History() const {
    std::vector<HistoryEntry> entries;
    HistoryWarnings warnings;
    std::string error;
    ScoreHistory(ScoreHistory::DefaultPath())
        .Read([&entries](HistoryEntry&& entry) { entries.push_back(std::move(entry)); }, warnings, error);
    return entries;
  }

  QString Feedback() const { return m_view.findChild<QLabel*>(QStringLiteral("drillFeedback"))->text(); }
  QString Prompt() const {
    for (QLabel* label : m_view.findChildren<QLabel*>()) {
      if (label->wordWrap()) return label->text();
    }
    return {};
  }

  TempDir m_dir;
  ScopedEnvironment m_data{"XDG_DATA_HOME", m_dir.Path().string()};
  int m_openResult = kWaveOutOk;
  int m_writeResult = kWaveOutOk;
  RecordingWaveOut* m_device = nullptr;
  DrillView m_view;
};

// The reaction is timed from when the heard clock passed the mark's end, not
// from when the character went to the device: here 100 ms before the view
// saw the clock, and some 300 ms before the key.
TEST_F(DrillViewTest, TimesTheAnswerFromTheHeardEndOfTheLastMarkAndKeepsIt) {
  QSignalSpy recorded(&m_view, &DrillView::drillRecorded);
  ASSERT_TRUE(m_view.Start());
  EXPECT_TRUE(m_view.hasFocus()) << "keys reach the drill";
  uint64_t markEnd = 0;
  const char sent = Playing(markEnd);
  m_device->heardSamples = markEnd - 1;
  QTest::qWait(30);
  EXPECT_FALSE(m_view.AwaitsAnswer()) << "the last mark is still to be heard";
  const auto [set, seen] = HearMarkEnd(markEnd, kHundredMs);
  ASSERT_TRUE(m_view.AwaitsAnswer());
  QTest::qWait(300);
  const Clock::time_point before = Clock::now();
  QTest::keyClick(&m_view, static_cast<char>(std::tolower(sent)));  // a small letter answers its capital
  const Clock::time_point after = Clock::now();
  const double low = MsSince(seen, before) + 100;
  const double high = MsSince(set, after) + 100;

  // One new character, answered right: after the pause the drill is done.
  QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, 2000);
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 1u);
  const HistoryEntry& drill = history[0];
  EXPECT_EQ(drill.lesson.kind, "drill");
  EXPECT_EQ(drill.lesson.koch, 2u);
  EXPECT_EQ(drill.lesson.speed, kWpm);
  EXPECT_TRUE(drill.lesson.wordsPerMinute);
  EXPECT_EQ(drill.sentCharacters, 1u);
  EXPECT_EQ(drill.characterErrors, 0u);
  EXPECT_DOUBLE_EQ(drill.accuracy, 1.0);
  const auto counts = drill.characters.at(std::string(1, sent));
  EXPECT_EQ(counts.sent, 1u);
  EXPECT_EQ(counts.right, 1u);
  ASSERT_TRUE(counts.medianMs);
  EXPECT_GE(*counts.medianMs, low - 1);
  EXPECT_LE(*counts.medianMs, high + 1);

  const QString ms = QString::number(*counts.medianMs);
  EXPECT_TRUE(Feedback().contains(QStringLiteral("right, ") + ms + QStringLiteral(" ms")))
      << Feedback().toStdString();
  const auto* results = m_view.findChild<QTableWidget*>(QStringLiteral("drillResults"));
  ASSERT_EQ(results->rowCount(), 1);
  EXPECT_EQ(results->item(0, 0)->text(), QString(QLatin1Char(sent)));
  EXPECT_EQ(results->item(0, 3)->text(), ms);
  EXPECT_FALSE(m_view.Running());
}

// A wrong answer brings the character back (at once, with no new one left
// to wait for); Escape then ends the drill and keeps what was answered.
TEST_F(DrillViewTest, AMissedCharacterComesBackAndEscapeKeepsTheAnswersSoFar) {
  QSignalSpy recorded(&m_view, &DrillView::drillRecorded);
  ASSERT_TRUE(m_view.Start());
  uint64_t markEnd = 0;
  const char sent = Playing(markEnd);
  HearMarkEnd(markEnd, 0);
  QTest::keyClick(&m_view, sent == 'K' ? 'm' : 'k');
  EXPECT_TRUE(Feedback().contains(QStringLiteral("wrong"))) << Feedback().toStdString();
  const size_t played = m_device->Buffers().size();
  QTRY_VERIFY_WITH_TIMEOUT(m_device->Buffers().size() > played, 2000);
  EXPECT_EQ(Playing(markEnd), sent) << "the missed one comes back";
  QTest::keyClick(&m_view, Qt::Key_Escape);
  EXPECT_FALSE(m_view.Running());
  ASSERT_EQ(recorded.count(), 1);
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].sentCharacters, 1u);
  EXPECT_EQ(history[0].characterErrors, 1u);
  EXPECT_TRUE(m_view.findChild<QPushButton*>(QStringLiteral("drillStart"))->isEnabled());
}

// Wabun's kana are answered through the input method, hiragana as well as
// katakana, and kept under their names.
TEST_F(DrillViewTest, AWabunDrillTakesKanaFromTheInputMethod) {
  m_view.SetSetup({2, true, kWpm, 700, 1});
  ASSERT_TRUE(m_view.Start());
  const std::string lesson = {WabunSignByte(U"ノ"), WabunSignByte(U"ン")};
  uint64_t markEnd = 0;
  const char sent = Playing(markEnd, lesson);
  HearMarkEnd(markEnd, 0);
  QInputMethodEvent typed;
  typed.setCommitString(sent == lesson[0] ? QStringLiteral("の") : QStringLiteral("ん"));
  QApplication::sendEvent(&m_view, &typed);
  EXPECT_TRUE(Feedback().contains(QStringLiteral("right"))) << Feedback().toStdString();
  QTRY_VERIFY_WITH_TIMEOUT(!m_view.Running(), 2000);
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 1u);
  const std::string name = sent == lesson[0] ? "ノ" : "ン";
  ASSERT_EQ(history[0].characters.count(name), 1u);
  EXPECT_EQ(history[0].characters.at(name).right, 1u);
}

// No sound device, a device that stops taking sound, or Escape before any
// answer: said in the view, and nothing goes into the history.
TEST_F(DrillViewTest, WhatCannotPlayOrWasNotAnsweredIsSaidAndNotKept) {
  QSignalSpy recorded(&m_view, &DrillView::drillRecorded);
  m_openResult = kWaveOutNoDevice;
  EXPECT_FALSE(m_view.Start());
  EXPECT_TRUE(Prompt().contains(QStringLiteral("No sound device"))) << Prompt().toStdString();

  m_openResult = kWaveOutOk;
  m_writeResult = kWaveOutNoDevice;
  ASSERT_TRUE(m_view.Start());
  QTRY_VERIFY_WITH_TIMEOUT(!m_view.Running(), 1000);
  EXPECT_TRUE(Prompt().contains(QStringLiteral("sound stopped"))) << Prompt().toStdString();

  m_writeResult = kWaveOutOk;
  ASSERT_TRUE(m_view.Start());
  QTest::keyClick(&m_view, Qt::Key_Escape);
  EXPECT_FALSE(m_view.Running());
  EXPECT_TRUE(Prompt().contains(QStringLiteral("nothing is kept"))) << Prompt().toStdString();

  m_view.SetSetup({41, false, kWpm, 700, 1});
  EXPECT_FALSE(m_view.Start()) << "no Koch lesson 41";
  EXPECT_EQ(recorded.count(), 0);
  EXPECT_FALSE(std::filesystem::exists(ScoreHistory::DefaultPath()));
}

// Every control the keyboard reaches says what it is.
TEST(LessonViews, EveryControlHasAnAccessibleName) {
  DrillView drill;
  ProgressView progress;
  for (QWidget* view : {static_cast<QWidget*>(&drill), static_cast<QWidget*>(&progress)}) {
    for (QWidget* widget : view->findChildren<QWidget*>()) {
      if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy() != nullptr) continue;
      if (widget->parentWidget() != view && widget->parentWidget()->focusPolicy() != Qt::NoFocus &&
          !widget->parentWidget()->accessibleName().isEmpty())
        continue;  // a part of a named control (a scroll area's viewport, a table's header)
      EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
    }
  }
}

}  // namespace
