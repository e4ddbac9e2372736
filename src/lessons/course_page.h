// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "lessons/course_state.h"
#include "lessons/lesson_settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class QTimer;
class LessonPlayer;
struct CopyScore;

// The course: what the learner sees first (the current lesson, its
// characters with each one's recent accuracy, the lesson settings and one
// Start button), the lesson played live with the copy box, and the scored
// copy with the verdict.
class CoursePage : public QWidget {
  Q_OBJECT

 public:
  explicit CoursePage(QWidget* parent = nullptr);
  ~CoursePage() override;

  // Reads the history again and shows where the course stands.
  void Reload();

  enum class View { kCourse, kLesson, kResult };
  View CurrentView() const;
  const LessonSettings& Settings() const { return m_settings; }
  const CourseState& State() const { return m_state; }
  LessonPlayer* Player() const { return m_player; }
  // Pauses a lesson that plays (the learner turned to another tab).
  void PauseIfPlaying();
  // The seed of the next lesson's practice; by chance unless set (tests).
  void SetNextSeed(uint32_t seed) { m_nextSeed = seed; }

 signals:
  // A lesson was scored and its session is in the history.
  void lessonRecorded();

 private:
  QWidget* BuildCourseView();
  QWidget* BuildSettings();
  QWidget* BuildLessonView();
  QWidget* BuildResultView();
  void ShowSettings();
  void TakeSettings();
  void SaveSoon();
  void ShowCourse();
  void StartLesson();
  void TogglePause();
  void StopLesson();
  void LessonEnded();
  void LessonFailed(const QString& message);
  void ScoreCopy();
  void ShowResult(const CopyScore& score, const std::string& sent, const std::string& copied);
  void ShowTime();
  void NextLesson();
  void ChooseTextFile();

  LessonSettings m_settings;
  CourseState m_state;
  uint32_t m_lesson = 2;  // of the lesson playing or scored
  ExportJob m_job;
  uint32_t m_nextSeed = 0;
  LessonPlayer* m_player = nullptr;
  QTimer* m_clock = nullptr;
  QTimer* m_saveTimer = nullptr;
  bool m_showingSettings = false;

  QStackedWidget* m_views = nullptr;
  // The course view.
  QComboBox* m_courseChoice = nullptr;
  QLabel* m_lessonTitle = nullptr;
  QLabel* m_lastResult = nullptr;
  QLabel* m_characters = nullptr;
  QPushButton* m_start = nullptr;
  std::vector<QShortcut*> m_startKeys;
  QSpinBox* m_characterWpm = nullptr;
  QSpinBox* m_effectiveWpm = nullptr;
  QSpinBox* m_tone = nullptr;
  QDoubleSpinBox* m_minutes = nullptr;
  QCheckBox* m_softEdges = nullptr;
  QComboBox* m_band = nullptr;
  QDoubleSpinBox* m_noise = nullptr;
  QDoubleSpinBox* m_fadingDepth = nullptr;
  QDoubleSpinBox* m_fadingPeriod = nullptr;
  QSpinBox* m_otherStations = nullptr;
  QDoubleSpinBox* m_static = nullptr;
  QComboBox* m_material = nullptr;
  QLineEdit* m_textFile = nullptr;
  QPushButton* m_chooseFile = nullptr;
  // The lesson view.
  QLabel* m_playing = nullptr;
  QLabel* m_time = nullptr;
  QProgressBar* m_progress = nullptr;
  QPlainTextEdit* m_copy = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_done = nullptr;
  // The result view.
  QLabel* m_summary = nullptr;
  QTextBrowser* m_marks = nullptr;
  QTableWidget* m_table = nullptr;
  QLabel* m_verdict = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_again = nullptr;
  QPushButton* m_back = nullptr;
};
