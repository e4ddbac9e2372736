// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The course: the current lesson and its characters, the lesson settings,
// the lesson played live with the copy box, and the scored copy.
class CoursePage : public QWidget {
  Q_OBJECT

 public:
  explicit CoursePage(QWidget* parent = nullptr);

 signals:
  // A lesson was scored and its session is in the history.
  void lessonRecorded();
};
