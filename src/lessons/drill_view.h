// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>

// What a drill in the window plays: the characters of a Koch lesson at a
// speed and tone.
struct DrillSetup {
  uint32_t koch = 2;
  bool wabun = false;
  uint32_t wpm = 20;
  uint32_t tone = 700;
  uint32_t count = 30;  // new characters; a missed one comes back besides
};

// The recognition drill in the lesson window: each character of the lesson
// through the live sound device, answered by pressing its key, with the
// reaction time from the heard end of its last mark; the session goes into
// the history as a drill.
class DrillView : public QWidget {
  Q_OBJECT

 public:
  explicit DrillView(QWidget* parent = nullptr);

  // The lesson, speed and tone of the next drill.
  void SetSetup(const DrillSetup& setup);

 signals:
  // A drill ended and its session is in the history.
  void drillRecorded();

 private:
  DrillSetup m_setup;
};
