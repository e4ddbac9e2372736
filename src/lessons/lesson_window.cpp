// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/lesson_window.h"

#include <QTabWidget>

#include "lessons/course_page.h"
#include "lessons/drill_view.h"
#include "lessons/progress_view.h"

LessonWindow::LessonWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(tr("Sorvane Lessons"));
  m_tabs = new QTabWidget(this);
  m_course = new CoursePage(m_tabs);
  m_progress = new ProgressView(m_tabs);
  m_drill = new DrillView(m_tabs);
  m_tabs->addTab(m_course, tr("&Course"));
  m_tabs->addTab(m_progress, tr("&Progress"));
  m_tabs->addTab(m_drill, tr("&Drill"));
  setCentralWidget(m_tabs);
  // What a lesson or a drill adds to the history shows in the charts.
  connect(m_course, &CoursePage::lessonRecorded, m_progress, &ProgressView::Reload);
  connect(m_drill, &DrillView::drillRecorded, m_progress, &ProgressView::Reload);
  // The drill takes the course's lesson, speed and tone when it is shown.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // A lesson waits while the learner looks elsewhere, and never plays
    // over a drill.
    if (m_tabs->widget(index) != m_course) m_course->PauseIfPlaying();
    if (m_tabs->widget(index) != m_drill && m_drill->Running()) m_drill->Stop();
    if (m_tabs->widget(index) != m_drill || m_drill->Running()) return;
    DrillSetup setup = m_drill->Setup();
    setup.koch = m_course->State().lesson;
    setup.wabun = m_course->Settings().course == LessonSettings::Course::kWabun;
    setup.wpm = m_course->Settings().characterWpm;
    setup.tone = m_course->Settings().tone;
    m_drill->SetSetup(setup);
  });
  resize(900, 680);
}
