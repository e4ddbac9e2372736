// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

class DrillPlan;
class QLabel;
class QPushButton;
class QTableWidget;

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
// the history as a drill. Everything happens on the user-interface thread,
// in answer to its events: a timer runs only while a character is to be
// heard or the pause after an answer lasts.
class DrillView : public QWidget {
  Q_OBJECT

 public:
  explicit DrillView(QWidget* parent = nullptr);
  ~DrillView() override;

  // The lesson, speed and tone of the next drill.
  void SetSetup(const DrillSetup& setup);
  const DrillSetup& Setup() const { return m_setup; }

  // Starts a drill of the setup and takes the keyboard's focus; false, with
  // the reason shown, when the lesson has no such characters or no sound
  // device answers.
  bool Start();
  // Ends the drill as Escape does: what was answered goes into the history.
  void Stop();
  bool Running() const { return m_drill != nullptr; }
  // True once the character playing was heard to its end: a key answers it.
  bool AwaitsAnswer() const;

 signals:
  // A drill ended and its session is in the history.
  void drillRecorded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Drill;

  void PlayNext();
  void WatchHeardClock();
  // A key or an input method typed text at whenNs.
  void Typed(const QString& text, int64_t whenNs);
  void Answer(char answered, int64_t whenNs);
  // Ends the drill; keep: its answers go into the history.
  void Finish(bool keep);
  void ShowResults(const DrillPlan& plan);
  void ShowRunning(bool running);

  DrillSetup m_setup;
  std::unique_ptr<Drill> m_drill;
  QTimer m_heardTimer;  // while a character is still to be heard
  QTimer m_pauseTimer;  // the pause after an answer
  QLabel* m_lesson = nullptr;
  QLabel* m_prompt = nullptr;
  QLabel* m_feedback = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_stop = nullptr;
  QTableWidget* m_results = nullptr;
};
