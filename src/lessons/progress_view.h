// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The learner's progress in the lesson window: the charts of --progress
// (accuracy over the copies with the 90 % line and the lesson steps, each
// character's accuracy in the last copies, the drills), with the summary in
// words, in the window's language. Reads the history the command line keeps.
class ProgressView : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressView(QWidget* parent = nullptr);

  // Reads the history again and redraws: after each lesson or drill.
  void Reload();
};
