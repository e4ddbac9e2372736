// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class QTabWidget;
class CoursePage;
class ProgressView;
class DrillView;

// The lesson window: the course (its lessons played live, copied and
// scored), the learner's progress and the drill, one tab each.
class LessonWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit LessonWindow(QWidget* parent = nullptr);

  CoursePage* Course() const { return m_course; }
  ProgressView* Progress() const { return m_progress; }
  DrillView* Drill() const { return m_drill; }
  QTabWidget* Tabs() const { return m_tabs; }

 private:
  QTabWidget* m_tabs = nullptr;
  CoursePage* m_course = nullptr;
  ProgressView* m_progress = nullptr;
  DrillView* m_drill = nullptr;
};
